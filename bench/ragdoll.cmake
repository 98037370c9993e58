# Ragdoll: the 5-player Sandbox frame with the real Player template (Player, drag controller,
# limbs, detachers, body synchronisers, network views): whole frame p50 <= 400 us, step p50
# <= 250 us, engine overhead <= 25 % of the step, no heap allocation per frame, >= 20 arenas per core.
knockoff_bench(ragdoll_bench SOURCES ragdoll_bench.cpp support/SandboxArena.cpp DEPS game_types game_player platform_net_client)
