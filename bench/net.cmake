# Room service: a body's state record at most 24 wire bytes with 17 bodies a message (net_size);
# 400 rooms x 5 clients streaming at 20 Hz on one server core, relayed call p99 <= 1 ms (net_capacity);
# honest clients connect, join, get the host's objects and keep their p99 within 2x quiet while the
# server is flooded with half-open connects or its room buffer is squatted (net_attack).
knockoff_bench(net_size SOURCES net_size.cpp DEPS platform_net)
knockoff_bench(net_capacity SOURCES net_capacity.cpp DEPS platform_net test_child_process PkgConfig::HTTPLIB)
target_compile_definitions(net_capacity PRIVATE KNOCKOFF_SERVER_EXECUTABLE="$<TARGET_FILE:knockoff-server>")
add_dependencies(net_capacity knockoff-server)
knockoff_bench(net_attack SOURCES net_attack.cpp DEPS platform_net test_child_process)
target_compile_definitions(net_attack PRIVATE KNOCKOFF_SERVER_EXECUTABLE="$<TARGET_FILE:knockoff-server>")
add_dependencies(net_attack knockoff-server)
# The baseline for net_capacity: a relay that only forwards each message to the room mates.
add_executable(bare_relay bare_relay.cpp)
target_link_libraries(bare_relay PRIVATE platform_net)
target_compile_definitions(net_capacity PRIVATE KNOCKOFF_BARE_RELAY_EXECUTABLE="$<TARGET_FILE:bare_relay>")
add_dependencies(net_capacity bare_relay)
# Matchmaking through the room directory: seats per second with two nodes and one redis-server,
# and the time one join-random takes beside a single node without a directory (net_directory).
knockoff_bench(net_directory SOURCES net_directory.cpp DEPS platform_net platform_net_redis test_child_process)
target_compile_definitions(net_directory PRIVATE KNOCKOFF_SERVER_EXECUTABLE="$<TARGET_FILE:knockoff-server>")
add_dependencies(net_directory knockoff-server)
# What counting for --metrics costs the server's loop, metrics off and on side by side (net_metrics).
knockoff_bench(net_metrics SOURCES net_metrics.cpp DEPS platform_net)
