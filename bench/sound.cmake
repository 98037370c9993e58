# Sound effects and hit feedback: the five-figure Sandbox frame with them beside the same frame
# without them, in one run: p99 at most 0.1 ms more.
knockoff_bench(sound_bench SOURCES sound_bench.cpp support/SandboxArena.cpp
               DEPS game_types game_feedback game_player platform_net_client platform_audio)
