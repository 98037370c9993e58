/*
 * Checks how shader parameters are addressed and stored: a name maps to one id, and a sprite keeps
 * its values in its own material, so changing one sprite leaves another alone.
 */
#include <gtest/gtest.h>

#include "platform/render/SpriteRenderer.h"
#include "tests/support/Harness.h"

using namespace Engine;

TEST(Material, PropertyIdsAreStablePerNameAndDistinct) {
    // constexpr forces the id to be computed at compile time; the std::string call below must give
    // the same value at run time.
    constexpr int amount = Shader::PropertyToID("_Amount");
    EXPECT_EQ(Shader::PropertyToID(std::string("_Amount")), amount);
    EXPECT_NE(Shader::PropertyToID("_Color"), amount);
    EXPECT_NE(Shader::PropertyToID("_amount"), amount);
    EXPECT_GE(amount, 0);
}

TEST(Material, EverySpriteOwnsItsInstance) {
    Testing::TestRuntime rt;
    auto& a = rt->CreateGameObject("a").AddComponent<SpriteRenderer>();
    auto& b = rt->CreateGameObject("b").AddComponent<SpriteRenderer>();
    const int amount = Shader::PropertyToID("_Amount");
    EXPECT_FLOAT_EQ(a.Amount(), 1) << "a new sprite is whole";
    a.GetMaterial().SetFloat(amount, 0.25f);
    EXPECT_FLOAT_EQ(a.GetMaterial().GetFloat(amount), 0.25f);
    EXPECT_FLOAT_EQ(a.Amount(), 0.25f);
    EXPECT_FLOAT_EQ(b.GetMaterial().GetFloat(amount), 1);
    EXPECT_NE(&a.GetMaterial(), &b.GetMaterial());
}

TEST(Material, UnsetParametersReadTheFallback) {
    Material m;
    EXPECT_FALSE(m.HasProperty(Shader::PropertyToID("_Glow")));
    EXPECT_FLOAT_EQ(m.GetFloat("_Glow", 0.5f), 0.5f);
    m.SetFloat("_Glow", 2);
    // Writing through the id replaces the value set by name, so 3 is read back.
    m.SetFloat(Shader::PropertyToID("_Glow"), 3);
    EXPECT_FLOAT_EQ(m.GetFloat("_Glow"), 3);
    EXPECT_EQ(m.Properties().size(), 1u) << "name and id address the same parameter";
}
