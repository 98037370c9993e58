# Rendering: one Sandbox-like frame (five 17-sprite figures, arena, hazards, HUD overlay) drawn by
# SDL's software renderer at 1280x720 in at most 5 ms with at most 16 draw calls.
knockoff_bench(render_bench SOURCES render_bench.cpp DEPS platform_render)
