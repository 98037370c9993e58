/*
 * Checks how an image turns its rectangle into an outline, and how such shapes become batched
 * triangles. The fixture holds one centred image; tests change its shape, fill or colour and then
 * read LocalOutline or the painter's mesh. The batching test needs no canvas: it feeds squares
 * straight into a UiMesh, calls Finish and reads the batches.
 */
#include "platform/ui/UiMesh.h"
#include "platform/ui/UiPainter.h"
#include "tests/platform/ui/UiTestSupport.h"

using namespace Engine;
using namespace UiTesting;

namespace {

struct ImageTest : UiFixture {
    Canvas& canvas = MakeCanvas();
    // 100 x 50, local rectangle (-50, -25) to (50, 25).
    Image& image = Make<Image>("Image", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}});

    // Reduces an outline to its bounding box, so a test need not know the number or order of its
    // points. The empty check comes first because the box starts from outline[0]; a failed ASSERT
    // leaves this helper but not the calling test.
    static void ExpectBounds(const std::vector<Vec2>& outline, Vec2 min, Vec2 max) {
        ASSERT_FALSE(outline.empty());
        Vec2 lo = outline[0], hi = outline[0];
        for (Vec2 p : outline) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
        }
        EXPECT_NEAR(lo.x, min.x, 1e-3f);
        EXPECT_NEAR(lo.y, min.y, 1e-3f);
        EXPECT_NEAR(hi.x, max.x, 1e-3f);
        EXPECT_NEAR(hi.y, max.y, 1e-3f);
    }
};

}  // namespace

TEST_F(ImageTest, FillCutsTheShapeFromItsOrigin) {
    struct Case {
        const char* name;
        FillMethod method;
        int origin;
        Vec2 min, max;
    };
    // A quarter of 100 is 25 and a quarter of 50 is 12.5, so filling from the right keeps x from
    // 25 to 50 and filling from the top keeps y from 12.5 to 25.
    const Case cases[] = {
        {"from the left", FillMethod::Horizontal, 0, {-50, -25}, {-25, 25}},
        {"from the right", FillMethod::Horizontal, 1, {25, -25}, {50, 25}},
        {"from the bottom", FillMethod::Vertical, 0, {-50, -25}, {50, -12.5f}},
        {"from the top", FillMethod::Vertical, 1, {-50, 12.5f}, {50, 25}},
    };
    image.SetType(ImageType::Filled);
    image.SetFillAmount(0.25f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image.SetFillMethod(c.method);
        image.SetFillOrigin(c.origin);
        ExpectBounds(image.LocalOutline(), c.min, c.max);
    }
    // An amount of zero leaves no points at all, not a flat outline.
    image.SetFillAmount(0);
    EXPECT_TRUE(image.LocalOutline().empty());
}

TEST_F(ImageTest, EllipseAndArrowStayInsideTheRectangle) {
    image.SetShape(ImageShape::Ellipse);
    ExpectBounds(image.LocalOutline(), {-50, -25}, {50, 25});
    image.SetShape(ImageShape::Arrow);
    auto arrow = image.LocalOutline();
    ASSERT_EQ(arrow.size(), 3u);
    EXPECT_EQ(arrow[2], (Vec2{50, 0}));  // the tip on +x
    image.SetType(ImageType::Filled);
    image.SetFillAmount(0.5f);
    // No fill method or origin is set, so this rests on the defaults cutting from the left. The
    // base at x = -50 keeps its full height and the tip half is cut off at x = 0.
    ExpectBounds(image.LocalOutline(), {-50, -25}, {0, 25});
}

TEST_F(ImageTest, MeshHasTheShapeInScreenPixelsWithTheGroupsOpacity) {
    image.SetColor(Color(1, 0, 0, 0.8f));
    canvas.GetGameObject().AddComponent<CanvasGroup>().SetAlpha(0.5f);
    const UiMesh& mesh = rt->Static<UiSystem>().Painter().BuildMesh(false);
    ASSERT_EQ(mesh.BatchCount(), 1u);
    const auto& batch = mesh.GetBatch(0);
    ASSERT_EQ(batch.vertices.size(), 4u);
    EXPECT_EQ(batch.indices.size(), 6u);
    // The canvas centre (640, 360) less half the size gives (590, 335). Vertex 0 is the lower-left
    // corner and vertex 2 the upper-right.
    EXPECT_EQ(batch.vertices[0].position, (Vec2{590, 335}));
    EXPECT_EQ(batch.vertices[2].position, (Vec2{690, 385}));
    // 0.8 of the image times 0.5 of the group.
    EXPECT_FLOAT_EQ(batch.vertices[0].color.a, 0.4f);

    image.GetGameObject().SetActive(false);
    EXPECT_EQ(rt->Static<UiSystem>().Painter().BuildMesh(false).TriangleCount(), 0u);
}

namespace {

// A quad from its lower-left corner and size.
void Square(UiMesh& mesh, int texture, Vec2 at, float size, Color color) {
    const Vec2 corners[4] = {at, {at.x, at.y + size}, {at.x + size, at.y + size}, {at.x + size, at.y}};
    mesh.BeginElement();
    if (texture == UiMesh::UNTEXTURED) mesh.AddQuad(corners, color);
    else mesh.AddTexturedQuad(texture, corners, {0, 1}, {1, 0}, color);
}

std::vector<int> Textures(const UiMesh& mesh) {
    std::vector<int> out;
    for (size_t i = 0; i < mesh.BatchCount(); ++i) out.push_back(mesh.GetBatch(i).texture);
    return out;
}

}  // namespace

TEST(UiMeshBatching, PiecesJoinEarlierBatchesOnlyWhereNothingOverlapsThem) {
    constexpr int U = UiMesh::UNTEXTURED;
    UiMesh mesh;
    // Two labelled buttons side by side: all shapes, then all text.
    Square(mesh, U, {0, 0}, 10, Color::Red());
    Square(mesh, 0, {2, 2}, 5, Color::White());
    Square(mesh, U, {20, 0}, 10, Color::Red());
    Square(mesh, 0, {22, 2}, 5, Color::White());
    mesh.Finish();
    // The second button's shape lies at x 20 to 30, clear of the first label, so it can move ahead
    // of that label into batch 0: two squares of 4 vertices.
    EXPECT_EQ(Textures(mesh), (std::vector<int>{U, 0}));
    EXPECT_EQ(mesh.GetBatch(0).vertices.size(), 8u);

    // A shape over a label over a shape keeps all three in order.
    mesh.Clear();
    Square(mesh, U, {0, 0}, 10, Color::Red());
    Square(mesh, 0, {2, 2}, 5, Color::White());
    Square(mesh, U, {4, 4}, 10, Color::Blue());
    mesh.Finish();
    // Blue covers 4 to 14 and the label 2 to 7. Joining batch 0 would draw blue beneath the label,
    // so it opens a third batch.
    EXPECT_EQ(Textures(mesh), (std::vector<int>{U, 0, U}));
    EXPECT_EQ(mesh.GetBatch(2).vertices[0].color, Color::Blue());

    // Overlapping shapes stay in drawing order inside their batch; touching edges do not overlap.
    mesh.Clear();
    Square(mesh, U, {0, 0}, 10, Color::Red());
    Square(mesh, 0, {10, 0}, 10, Color::White());
    Square(mesh, U, {5, 5}, 2, Color::Blue());
    mesh.Finish();
    ASSERT_EQ(Textures(mesh), (std::vector<int>{U, 0}));
    // Blue at 5 to 7 overlaps red but not white, so it joins batch 0 after red's four vertices and
    // is painted over red.
    EXPECT_EQ(mesh.GetBatch(0).vertices[0].color, Color::Red());
    EXPECT_EQ(mesh.GetBatch(0).vertices[4].color, Color::Blue());
    EXPECT_EQ(mesh.TriangleCount(), 6u);
}
