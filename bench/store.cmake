# Settings store: one text set plus flush (median <= 200 us), a cached read (<= 1 us).
knockoff_bench(store_bench SOURCES store_bench.cpp DEPS platform_store)
