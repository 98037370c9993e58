# Analytics: one event through the whole pipeline to an adapter with three trackers (session open,
# install parameters sendable) <= 5 us with no heap allocation per event; enqueue plus Save with
# 100 pending events <= 2 ms.
knockoff_bench(analytics_bench SOURCES analytics_bench.cpp DEPS modules_analytics modules_consent platform_store)
