/*
 * Checks how the folder for saved data is chosen, first through a function that takes both
 * variables as arguments, then through one that reads the process environment. An absolute
 * XDG_DATA_HOME wins, and otherwise .local/share under HOME is used. ScopedEnv changes a variable
 * for one scope and puts it back, so the tests do not affect each other.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "platform/store/DataDirectory.h"

namespace Engine {
namespace {

TEST(DataDirectory, FollowsTheXdgRule) {
    struct Case {
        const char* xdgDataHome;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/alice", "/home/alice", "/data/alice/knockoff"},
        {"", "/home/alice", "/home/alice/.local/share/knockoff"},
        {"relative/dir", "/home/alice", "/home/alice/.local/share/knockoff"},  // relative values are invalid
        {"/data/alice", "", "/data/alice/knockoff"},
        {"", "", ""},  // nowhere to keep data
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataDirectoryFrom(c.xdgDataHome, c.home).string(), c.expected)
            << "XDG_DATA_HOME=" << c.xdgDataHome << " HOME=" << c.home;
}

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
public:
    // The old value is copied because setenv may invalidate the pointer from getenv. A null value
    // unsets the variable.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive this object, as a literal does.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(DataDirectory, ReadsTheEnvironment) {
    ScopedEnv home("HOME", "/home/bob");
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/var/xdg");
        EXPECT_EQ(DefaultDataDirectory(), "/var/xdg/knockoff");
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(DefaultDataDirectory(), "/home/bob/.local/share/knockoff");
    }
}

// The account's home differs between machines, so only the shape of the path is checked.
TEST(DataDirectory, WithoutHomeFallsBackToTheAccountsHome) {
    ScopedEnv home("HOME", nullptr);
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    std::filesystem::path dir = DefaultDataDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(dir.is_absolute());
    EXPECT_EQ(dir.filename(), "knockoff");
}

}  // namespace
}  // namespace Engine
