# Bots: the host's whole frame in a royale against four bot runtimes stepped inside it, p99 under
# 2 ms on one core, with its ratio to the bot-less frame and the worker-thread alternative.
knockoff_bench(bots_bench SOURCES bots_bench.cpp DEPS knockoff_game)
# Soak: rooms of five bots (a game and its four) against one knockoff-server, match after match,
# for ten minutes: no disconnects, memory flat. Run by hand; see bench/README.md.
knockoff_bench(bot_soak SOURCES bot_soak.cpp DEPS knockoff_game test_child_process)
target_compile_definitions(bot_soak PRIVATE KNOCKOFF_SERVER_EXECUTABLE="$<TARGET_FILE:knockoff-server>")
add_dependencies(bot_soak knockoff-server)
