# UI: a match HUD canvas (five possession bars with separators, five indicators with distance
# labels, a countdown text, a back button) laid out and drawn by SDL's software renderer at
# 1280x720 in at most 1 ms above an empty frame, in two draw calls (shapes, text).
knockoff_bench(ui_bench SOURCES ui_bench.cpp DEPS platform_ui platform_render test_support)
