# Room service: a body's state record at most 24 wire bytes with 17 bodies a message (net_size);
# 400 rooms x 5 clients streaming at 20 Hz on one server core, relayed call p99 <= 1 ms (net_capacity);
# honest clients connect, join, get the host's objects and keep their p99 within 2x quiet while the
# server is flooded with half-open connects or its room buffer is squatted (net_attack).
knockoff_bench(net_size SOURCES net_size.cpp DEPS platform_net)
knockoff_bench(net_capacity SOURCES net_capacity.cpp DEPS platform_net test_child_process)
target_compile_definitions(net_capacity PRIVATE KNOCKOFF_SERVER_EXECUTABLE="$<TARGET_FILE:knockoff-server>")
add_dependencies(net_capacity knockoff-server)
knockoff_bench(net_attack SOURCES net_attack.cpp DEPS platform_net test_child_process)
target_compile_definitions(net_attack PRIVATE KNOCKOFF_SERVER_EXECUTABLE="$<TARGET_FILE:knockoff-server>")
add_dependencies(net_attack knockoff-server)
