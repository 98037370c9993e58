#pragma once
// How a participant with no scenes manager gets back to the menu: a scene played by itself
// (the program's --scene run) has none, so the program that started the run sets the way
// there. A runtime static; empty until someone sets it.

#include <functional>

struct MenuRoute {
    std::function<void()> go;
};
