# Product analytics over HTTP: LogEvent with the outbox on the frame thread <= 5 us; the time
# until a record is durable; one upload of 30 events to the local collector.
knockoff_bench(http_analytics_bench SOURCES http_analytics_bench.cpp
  DEPS platform_sdk_http knockoff_collector_server platform_runtime)
