# Frame overhead: the Sandbox frame with 1, 2, 5, 10 and 20 figures against plain Box2D stepping
# a copy of the same world in the same run: (frame - bare step) / bare step <= 0.25, no heap
# allocation per frame.
knockoff_bench(frame_overhead_bench SOURCES frame_overhead_bench.cpp support/SandboxArena.cpp support/BareBox2DWorld.cpp
               DEPS game_types game_player platform_net_client)
