# Physics: a 5-player arena (5 ragdolls of 17 hinged bodies, edge outline, ball, two hazards) at
# the 0.02 s step: b2World::Step p50 <= 250 us, whole frame p50 <= 400 us, engine overhead
# <= 25 % of the step, no heap allocation per frame after warm-up, >= 20 arenas per core.
knockoff_bench(physics_bench SOURCES physics_bench.cpp DEPS platform_physics platform_tween platform_assets)
