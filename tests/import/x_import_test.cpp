// X files into and out of the model record: groups, textures, vertices and faces as the importer
// fills them, the record's limits, the refusals through the file front (a box only for the user's
// own open), texture names looked up below the file's folder, and the export read back.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "../model3/loader_fixture.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "platform/gfx/xfile.h"
#include "runtime/core/device.h"
#include "runtime/import/x_file.h"
#include "runtime/model3/model3.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/model3_zvp.h"
#include "x_fixtures.h"

namespace {

using plat::gfx::XStatus;

// Four faces alternating between two materials: wood.bmp with diffuse (0.5, 1, 0, 1), and one
// without a texture. Vertex 0 has alpha 0, vertex 1 (16, 32, 48) opaque.
const char* kTwoMaterials = R"(
Mesh {
 5; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 2;2;2;;
 4; 3;0,1,2;, 3;0,2,3;, 3;1,2,4;, 3;0,3,4;;
 MeshTextureCoords { 5; 0;0;, 1;0;, 1;1;, 0;1;, 0.5;0.25;; }
 MeshVertexColors { 2; 0;1;0;0;0;, 1;0.0627451;0.1254902;0.1882353;1;; }
 MeshMaterialList {
  2; 4; 0,1,0,1;;
  Material { 0.5;1.0;0.0;1.0;; 0; 0;0;0;; 0;0;0;; TextureFilename { "wood.bmp"; } }
  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }
 }
}
)";

// A failed read is reported with EXPECT, not ASSERT, since the function returns a value; the test
// then goes on with the record as the reader left it. The name "m.x" is what the limit message
// starts with. Pass limit only when that message is under test.
std::unique_ptr<Model3> Import(const std::vector<std::uint8_t>& bytes, std::string* limit = nullptr) {
    auto m = Model3_Alloc();
    std::string why;
    EXPECT_EQ(X_ReadBytes(*m, bytes.data(), bytes.size(), "m.x", &why, limit), XStatus::Ok) << why;
    return m;
}

// The two materials alternate over the faces, so this one file shows the defaults of an untextured
// group, the sorting of faces and the handling of missing colours together.
TEST(XImport, MaterialsBecomeGroupsAndTextureEntriesAndVerticesCopyUnchanged) {
    // An untouched record supplies the expected name of group 1: a material without a texture has
    // no name to give, so the group keeps the one a new model has.
    const auto fresh = Model3_Alloc();
    const auto m = Import(XText(kTwoMaterials));
    ASSERT_EQ(m->groupCount, 2);
    EXPECT_EQ(m->groups[0].name, "wood");
    EXPECT_EQ(m->groups[0].texture, 1);
    EXPECT_EQ(m->groups[0].uvMapping, 10);
    // Diffuse 0.5 becomes 0.5 x 255 = 127.5 and stays a fraction, because group colours are floats
    // and are not rounded.
    EXPECT_FLOAT_EQ(m->groups[0].colour[0], 127.5f);
    EXPECT_FLOAT_EQ(m->groups[0].colour[1], 255.0f);
    EXPECT_FLOAT_EQ(m->groups[0].colour[2], 0.0f);
    EXPECT_FLOAT_EQ(m->groups[0].colour[3], 255.0f);
    EXPECT_EQ(m->groups[1].name, fresh->groups[1].name);
    // Entry 0 stands for no texture. It is counted as well, so one named texture gives a
    // textureCount of 2 and lands in entry 1.
    EXPECT_EQ(m->groups[1].texture, 0);
    EXPECT_EQ(m->textureCount, 2);
    EXPECT_EQ(m->textures[1].used, 1);
    EXPECT_EQ(m->textures[1].fileName, "wood.bmp");

    ASSERT_EQ(m->positionCount, 5);
    // The file gives no normals and only two colours, yet all four tables get one entry per
    // vertex, so a single index can serve all of them.
    EXPECT_EQ(m->normalCount, 5);
    EXPECT_EQ(m->colourCount, 5);
    EXPECT_EQ(m->uvCount, 5);
    EXPECT_FLOAT_EQ(m->positions[4].x, 2.0f);  // no scaling, no change of axes
    EXPECT_FLOAT_EQ(m->uvs[4].v, 0.25f);
    // Alpha 0 (and no colour at all) is white; the rest keep their bytes, always opaque.
    EXPECT_FLOAT_EQ(m->colours[0].r, 255.0f);
    // 0.0627451 x 255 is 16, and likewise 32 and 48 for the other two channels. Vertex 2 further
    // down has no colour in the file and comes out white.
    EXPECT_FLOAT_EQ(m->colours[1].r, 16.0f);
    EXPECT_FLOAT_EQ(m->colours[1].g, 32.0f);
    EXPECT_FLOAT_EQ(m->colours[1].b, 48.0f);
    EXPECT_FLOAT_EQ(m->colours[1].a, 255.0f);
    EXPECT_FLOAT_EQ(m->colours[2].g, 255.0f);

    // Every face in the group of its own material (sorted by material, file order within one).
    ASSERT_EQ(m->faceCount, 4);
    // The file's materials are 0,1,0,1, so the sorted order is file faces 0, 2, 1, 3. Their second
    // corners are 1, 2, 2, 3, which tells the order apart from the file's own.
    const int groups[] = {0, 0, 1, 1};
    const int second[] = {1, 2, 2, 3};
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(m->faces[f].cornerCount, 3);
        EXPECT_EQ(m->faces[f].group, groups[f]);
        EXPECT_EQ(m->faces[f].corners[1].position, second[f]) << f;
        // An X face has one index per corner, so the importer repeats it for the position and the
        // UV.
        EXPECT_EQ(m->faces[f].corners[1].uv, m->faces[f].corners[1].position);
    }
    for (float t : m->tint) EXPECT_FLOAT_EQ(t, 255.0f);
    // Whatever bones the record has must each keep one track of 16 entries. With no bones the loop
    // checks nothing.
    for (int b = 0; b < m->boneCount; ++b) {
        ASSERT_EQ(m->bones[b].tracks.size(), 1u);
        EXPECT_EQ(m->bones[b].tracks[0].size(), 16u);
    }
}

// With no material list there is nothing to make groups from: the single group and the single
// texture entry of a new model stay, and the face points at group 0.
TEST(XImport, AFileWithoutMaterialsKeepsTheNewModelsGroup) {
    const auto m = Import(XText("Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }"));
    EXPECT_EQ(m->groupCount, 1);
    EXPECT_EQ(m->faces[0].group, 0);
    EXPECT_EQ(m->textureCount, 1);
}

// The 258 materials pass the limit of 256 groups, and entry 0 of the textures is reserved, so
// groups run out and textures run out one step apart. Group 254 takes entry 255, and group 255 is
// left with 0.
TEST(XImport, MaterialsPast256AreCutAndTheirFacesGoToGroupZero) {
    std::string s = "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 3;0,1,2;, 3;2,1,0;; MeshMaterialList { 258; 2; 256, 3;;";
    // Each material gets its own texture name, so no two could share an entry and every group asks
    // for a new one.
    for (int i = 0; i < 258; ++i)
        s += " Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"t" + std::to_string(i) + ".bmp\"; } }";
    s += " } }";
    const auto m = Import(XText(s));
    EXPECT_EQ(m->groupCount, 256);
    EXPECT_EQ(m->textureCount, 256);  // entries 1..255: the last group finds none left
    EXPECT_EQ(m->groups[254].texture, 255);
    EXPECT_EQ(m->groups[255].texture, 0);
    // The file lists material 256 first and 3 second. Sorting puts the face of material 3 in
    // front, and the face of material 256, which has no group, follows it into group 0.
    EXPECT_EQ(m->faces[0].group, 3);
    EXPECT_EQ(m->faces[1].group, 0);
}

TEST(XImport, TheRecordsLimitsCutVerticesWithTheirFacesThenFaces) {
    // ZV is shared by all tests in the process, so its limits are saved here and put back right
    // after the import, before an ASSERT can leave the test early.
    const std::int32_t faces = ZV.maxFaceCount, vertices = ZV.maxVertexCount;
    ZV.maxFaceCount = 2;
    ZV.maxVertexCount = 4;
    const std::string file =
        "Mesh { 6; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 5;5;5;, 6;6;6;; 4;"
        " 3;0,1,4;, 3;0,1,2;, 3;3,5,2;, 3;0,2,3;, 3;1,2,3;; }";
    std::string limit;
    const auto m = Import(XText(file), &limit);
    ZV.maxFaceCount = faces;
    ZV.maxVertexCount = vertices;
    EXPECT_EQ(m->positionCount, 4);
    // The faces naming vertices 4 and 5 are dropped, then the first two of the rest are kept.
    ASSERT_EQ(m->faceCount, 2);
    // Of the four counted faces, (0,1,4) and (3,5,2) name cut vertices. That leaves (0,1,2) and
    // (0,2,3), whose last corners are 2 and 3.
    EXPECT_EQ(m->faces[0].corners[2].position, 2);
    EXPECT_EQ(m->faces[1].corners[2].position, 3);
    // The message gives 4, the face count before any were dropped, and not the two that remain.
    EXPECT_EQ(limit, "m.x : ポリゴン数 4 ( 最大2を超えています )");

    // This runs under the restored limits: an import that cuts nothing must leave the limit text
    // empty.
    std::string none;
    Import(XText(kTwoMaterials), &none);
    EXPECT_EQ(none, "");
}

// The refusals come from three stages: the face indices, the material's texture name and the
// header. In each the record has to stay whole, so the reader may not fill it before the entire
// file has been accepted.
TEST(XImport, ARefusedFileLeavesTheRecordAsItWas) {
    const std::string longName(300, 'a');
    const std::vector<std::uint8_t> cases[] = {
        XText("Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,5;; }"),
        XText("Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0;"
              " 0;0;0;; 0;0;0;; TextureFilename { \"" +
              longName + ".bmp\"; } } } }"),
        XText("", "xof 0303txt 0016"),
    };
    // Same order as the cases above. The second length is 300 letters plus the 4 bytes of ".bmp".
    const char* reasons[] = {"the vertex index 5 is past a table of 3",
                             "material 0: a texture name of 304 bytes passes 255", "unknown float size"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(reasons[i]);
        // The record already holds a model, so a half-done import or a reset to defaults would
        // both show as a difference.
        auto m = Import(XText(kTwoMaterials));
        std::vector<std::uint8_t> before, after;
        // The zvp image of the record serves as its snapshot: one comparison covers every field
        // the writer stores.
        ASSERT_TRUE(Model3_WriteZvpBytes(*m, before));
        std::string why;
        EXPECT_EQ(X_ReadBytes(*m, cases[i].data(), cases[i].size(), "m.x", &why), XStatus::Broken);
        EXPECT_NE(why.find(reasons[i]), std::string::npos) << why;
        ASSERT_TRUE(Model3_WriteZvpBytes(*m, after));
        EXPECT_EQ(after, before);
    }
}

// ---- the export

std::unique_ptr<Model3> Quad() {
    auto m = Model3_Alloc();
    // The counts are kept apart from the vectors, so both have to be set and have to agree.
    m->positionCount = m->normalCount = m->colourCount = m->uvCount = 4;
    // Multiples of five, so that the export at a fifth gives whole numbers: x becomes 1, 2, 3, 4.
    m->positions = {{5, 0, 0}, {10, 5, 0}, {15, 10, 5}, {20, 0, 10}};
    // Normals, colours and UVs differ from corner to corner, so a mixed-up index in the export
    // shows in the values.
    m->normals = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}};
    m->colours = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {16, 32, 48, 255}};
    m->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m->faceCount = 1;
    m->faces.resize(1);
    m->faces[0].cornerCount = 4;
    // All the indices of a corner are the same k, which matches the four parallel tables above.
    for (int k = 0; k < 4; ++k) m->faces[0].corners[k] = {k, k, k, k};
    return m;
}

// Reads the export through the platform layer and not the importer, so the checks see what stands
// in the file, before the importer's limits and conversions.
plat::gfx::XMesh ReadBack(const std::vector<std::uint8_t>& bytes) {
    plat::gfx::XMesh mesh;
    std::string why;
    EXPECT_EQ(plat::gfx::ReadXFile(bytes.data(), bytes.size(), mesh, &why), XStatus::Ok) << why;
    return mesh;
}

// The export does not share vertices: each triangle corner gets its own, so a quad of four corners
// is written as two triangles with six vertices.
TEST(XExport, AQuadIsTwoTrianglesOfSixVerticesAtAFifthOfItsSize) {
    auto m = Quad();
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(X_WriteBytes(*m, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "xof 0303bin 0032");
    const plat::gfx::XMesh x = ReadBack(bytes);
    ASSERT_EQ(x.positions.size(), 6u);
    const float xs[] = {1, 2, 3, 1, 3, 4};  // corners (0, 1, 2) and (0, 2, 3)
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(x.positions[i].x, xs[i]) << i;
    ASSERT_EQ(x.triangles.size(), 2u);
    // With unshared vertices the indices simply count up: triangle i / 3, corner i % 3 is vertex
    // i.
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(x.triangles[i / 3].v[i % 3], i);
    // Vertex 5 is quad corner 3, whose colour (16, 32, 48, 255) packs as alpha, red, green, blue
    // into FF 10 20 30. Vertex 4 below is corner 2, with the normal (1, 0, 0).
    EXPECT_EQ(x.colours[5], 0xFF102030u);
    EXPECT_FLOAT_EQ(x.normals[4].x, 1.0f);
    EXPECT_FLOAT_EQ(x.uvs[5].v, 1.0f);
    ASSERT_EQ(x.materials.size(), 1u);
    EXPECT_EQ(x.materials[0].textureFile, "");  // texture entry 1 is not in use
    for (float d : x.materials[0].diffuse) EXPECT_FLOAT_EQ(d, 1.0f);

    // Once the entry is in use its name goes into the file, with the slash turned into a backslash
    // and the text in CP932. The search therefore looks for the converted bytes.
    m->textures[1].used = 1;
    m->textures[1].fileName = "tex/木.bmp";
    ASSERT_TRUE(X_WriteBytes(*m, bytes));
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(plat::ToCp932("tex\\木.bmp")), std::string::npos);

    // Faces of fewer than three corners give no triangle.
    m->faces[0].cornerCount = 1;
    // The buffer still holds the last image. The writer has to replace it, because an append would
    // leave the old quad in front and its two triangles would be read again.
    ASSERT_TRUE(X_WriteBytes(*m, bytes));
    EXPECT_TRUE(ReadBack(bytes).triangles.empty());
}

using XFiles = LibraryFixture;

// The full way over disk and model handles: the shrink by five is not undone on import, so a model
// that goes out and in again is smaller.
TEST_F(XFiles, AnExportImportsBackAtAFifthOfItsSizeWithItsColours) {
    const int out = Model3_Create();
    auto quad = Quad();
    // X_Write takes a handle, so the quad is copied into the record the table holds for it.
    Model3* m = Model3_Get(out);
    m->positionCount = m->normalCount = m->colourCount = m->uvCount = 4;
    m->positions = quad->positions;
    m->normals = quad->normals;
    m->colours = quad->colours;
    m->uvs = quad->uvs;
    m->faces = quad->faces;
    m->faceCount = 1;
    ASSERT_TRUE(X_Write(out, Path("quad.x")));

    const int in = Model3_Create();
    ASSERT_TRUE(X_Read(in, Path("quad.x")));
    const Model3* back = Model3_Get(in);
    ASSERT_EQ(back->positionCount, 6);
    // The last vertex is quad corner 3 at (20, 0, 10), divided by five: (4, 0, 2).
    EXPECT_FLOAT_EQ(back->positions[5].x, 4.0f);
    EXPECT_FLOAT_EQ(back->positions[5].z, 2.0f);
    EXPECT_EQ(back->fileName, Path("quad.x"));
    ASSERT_EQ(back->faceCount, 2);
    // The second triangle is corners (0, 2, 3), so its last corner must carry the colour of quad
    // corner 3 through the packed form and back.
    const Model3Rgba& c = back->colours[static_cast<std::size_t>(back->faces[1].corners[2].colour)];
    EXPECT_FLOAT_EQ(c.r, 16.0f);
    EXPECT_FLOAT_EQ(c.g, 32.0f);
    EXPECT_FLOAT_EQ(c.b, 48.0f);
}

// 22000 triangles with unshared corners make 66000 vertices, more than 16 bits can number. The
// last index, 65999, would wrap to 463. The import also needs ZV limits of at least these counts,
// or it would cut the model.
TEST_F(XFiles, AnExportPast16BitIndicesReadsBackWhole) {
    const int out = Model3_Create();
    Model3* m = Model3_Get(out);
    const int n = 22000;
    m->positionCount = m->normalCount = m->colourCount = m->uvCount = 3;
    // Three positions serve every face in the record; the large vertex count arises only in the
    // export.
    m->positions = {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}};
    m->normals.resize(3);
    m->colours.assign(3, {255, 255, 255, 255});
    m->uvs.resize(3);
    m->faces.resize(n);
    m->faceCount = n;
    for (Model3Face& f : m->faces) {
        f.cornerCount = 3;
        for (int k = 0; k < 3; ++k) f.corners[k] = {k, k, k, k};
    }
    ASSERT_TRUE(X_Write(out, Path("big.x")));
    const int in = Model3_Create();
    ASSERT_TRUE(X_Read(in, Path("big.x")));
    EXPECT_EQ(Model3_Get(in)->faceCount, n);
    EXPECT_EQ(Model3_Get(in)->positionCount, 3 * n);
    EXPECT_EQ(Model3_Get(in)->faces[n - 1].corners[2].position, 3 * n - 1);
}

// Three failures: a folder that does not exist, a handle without a model, and a folder that takes
// no new entries. The last one checks that the old file survives a failed write.
TEST_F(XFiles, AWriteThatFailsSaysSoAndKeepsTheOldFile) {
    const int id = Model3_Create();
    EXPECT_FALSE(X_Write(id, Path("missing/m.x")));
    EXPECT_TRUE(LogHas(Path("missing/m.x") + " を保存できませんでした。 (the file cannot be written: " +
                       std::strerror(ENOENT) + ")"));
    EXPECT_FALSE(X_Write(-5, Path("m.x")));
    EXPECT_TRUE(LogHas(Path("m.x") + " を保存できませんでした。 (there is no model -5)"));
    // An unknown handle has to be refused before the file is made, so not even an empty one may be
    // left behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "m.x"));
    // Root writes regardless of permission bits, so the write below would succeed. The skip comes
    // after the checks that hold for root too, and before any permission is changed.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bite for root";
    std::filesystem::create_directories(dir_ / "closed");
    WriteFile("closed/old.x", {'o', 'l', 'd'});
    // The folder can be listed and entered but not changed. Its permissions alone do not stop an
    // existing file from being written, so the failure expected here rests on the writer needing a
    // new entry in the folder.
    std::filesystem::permissions(dir_ / "closed",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(X_Write(id, Path("closed/old.x")));
    // Restored at once, before an ASSERT can end the test, so that the folder can be deleted
    // again.
    std::filesystem::permissions(dir_ / "closed", std::filesystem::perms::owner_all);
    std::vector<std::uint8_t> old;
    ASSERT_TRUE(plat::ReadWholeFile(Path("closed/old.x"), old));
    EXPECT_EQ(old, (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

// ---- the file front

TEST_F(XFiles, TheSameModelOpensFromEveryForm) {
    // All four files come from this one text: the binary form is written from the mesh read out of
    // it, and the compressed forms are packed from those two images.
    const std::vector<std::uint8_t> text = XText(kTwoMaterials);
    plat::gfx::XMesh mesh;
    ASSERT_EQ(plat::gfx::ReadXFile(text.data(), text.size(), mesh), XStatus::Ok);
    std::vector<std::uint8_t> binary;
    ASSERT_TRUE(plat::gfx::WriteXFile(mesh, binary));
    WriteFile("text.x", text);
    WriteFile("binary.x", binary);
    WriteFile("tzip.x", XCompress(text));
    WriteFile("bzip.x", XCompress(binary));
    // Holds the record read from text.x, against which the other three forms are compared.
    std::vector<std::uint8_t> first;
    for (const char* name : {"text.x", "binary.x", "tzip.x", "bzip.x"}) {
        SCOPED_TRACE(name);
        const int id = Model3_Create();
        ASSERT_TRUE(X_Read(id, Path(name)));
        Model3* m = Model3_Get(id);
        // Each file has a different name, so the record images could not be equal with this field
        // left in.
        m->fileName.clear();  // the one field that names the file
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(Model3_WriteZvpBytes(*m, bytes));
        if (first.empty())
            first = bytes;
        else
            EXPECT_EQ(bytes, first);
        EXPECT_EQ(m->faceCount, 4);
        EXPECT_EQ(m->groups[0].name, "wood");
    }
}

struct Refused {
    const char* name;
    // Empty means that no file is written, so the open itself fails.
    std::vector<std::uint8_t> bytes;
    std::string box;     // "" for the common box
    std::string reason;  // the log line's reason ("" when only the box tells)
};

TEST_F(XFiles, TheUsersOwnOpenShowsItsRefusalAndAGamesOnlyLogs) {
    // Cutting three bytes leaves the block's header intact but its stated compressed size larger
    // than what remains. The block begins at offset 20, after the 16-byte header and the 4-byte
    // total.
    std::vector<std::uint8_t> cutBlock = XCompress(XText(kTwoMaterials));
    cutBlock.resize(cutBlock.size() - 3);
    const Refused cases[] = {
        {"zvp.x", {'Z', 'V', 'P', 0, 0, 0, 0}, " は、X形式ではありません。", ""},
        {"word.x", XText("", "xof 0303txz 0032"), "", "offset 8: unknown format \"txz \""},
        {"index.x", XText("Mesh { 1; 0;0;0;; 1; 3;0,0,1;; }"), "",
         "offset 16, Mesh: the vertex index 1 is past a table of 1"},
        {"block.x", cutBlock, "", "offset 20, block: compressed size"},
        {"gone.x", {}, "", std::strerror(ENOENT)},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) WriteFile(c.name, c.bytes);
        const std::string common = Path(c.name) + " を開くことができませんでした。";
        const std::string box = c.box.empty() ? common : Path(c.name) + c.box;
        for (FileAsker asker : {FileAsker::User, FileAsker::Program}) {
            // A file with its own box text shows it to either asker; the common box appears only
            // for the user. A zvp file named .x therefore gives a box even when a program asks.
            const bool shows = asker == FileAsker::User || !c.box.empty();
            // Requests pile up over the cases, so the check compares with the count from before
            // this open.
            const std::size_t boxes = host.Requests().size();
            // The answer has to be queued before X_Read, which asks for it during the call.
            if (shows) host.ExpectMessageBox(plat::MessageBoxResult::Ok, box);
            const int id = Model3_Create();
            EXPECT_FALSE(X_Read(id, Path(c.name), asker));
            // After a refusal the handle may be gone already or only be marked for release; either
            // will do.
            EXPECT_TRUE(Model3_Get(id) == nullptr || Model3_Get(id)->releaseRequested);
            EXPECT_EQ(host.Requests().size(), boxes + (shows ? 1 : 0));
            if (shows) {
                EXPECT_EQ(host.Requests().back().text, box);
            }
            // Only refusals with the common text are logged with a reason. The search matches the
            // start of a line, so a reason may go on past the part given in the case.
            if (c.box.empty()) {
                bool found = false;
                for (const std::string& line : LogLines())
                    found = found || (line.rfind(common + " (" + c.reason, 0) == 0);
                EXPECT_TRUE(found) << LogLines().back();
            }
        }
    }
}

TEST_F(XFiles, TextureNamesAreLookedUpBelowTheFilesFolderAndKeptAsRead) {
    // The textures are loaded onto the device, so one has to exist before the model is read.
    ASSERT_GE(Window_CreateWithDevice(), 0);
    std::filesystem::create_directories(dir_ / "model" / "Tex");
    std::filesystem::create_directories(dir_ / "tex");
    // The folder and file differ in case from the name in the model, "tex\wood.zvi", and must be
    // found all the same.
    WriteFile("model/Tex/Wood.ZVI", Zvi(2, 2));
    WriteFile("model/stone.zvi", Zvi(3, 3));
    WriteFile("model/grass.zvi", Zvi(2, 1));
    WriteFile("tex/grass.zvi", Zvi(4, 4));  // where "..\tex\grass.zvi" points: never opened
    // In turn: a relative path, an absolute path of another machine, a path that leaves the
    // folder, and a file that does not exist. The second and third are found by their last part in
    // the model's own folder.
    const char* names[] = {"tex\\wood.zvi", "C:\\art\\STONE.zvi", "..\\tex\\grass.zvi", "gone.zvi"};
    // The sizes tell which file was opened: 2 x 1 is the grass beside the model, while 4 x 4 would
    // be the one outside it. A missing texture keeps 0 x 0.
    const int sizes[][2] = {{2, 2}, {3, 3}, {2, 1}, {0, 0}};
    std::string s = "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 4; 1; 0;;";
    for (const char* n : names) {
        std::string escaped = n;
        s += " Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"" + escaped + "\"; } }";
    }
    s += " } }";
    WriteFile("model/m.x", XText(s));
    // The current folder is elsewhere, as a chooser leaves it.
    plat::SetCurrentFolder((dir_ / "tex").string());
    const int id = Model3_Create();
    ASSERT_TRUE(X_Read(id, Path("model/m.x")));
    const Model3* m = Model3_Get(id);
    const Model3Gpu* gpu = Model3Gpu_Get(id);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        // Material i fills texture entry i + 1, since entry 0 is kept for no texture.
        const auto t = static_cast<std::size_t>(i + 1);
        EXPECT_EQ(m->textures[t].fileName, names[i]);
        EXPECT_EQ(m->textures[t].width, sizes[i][0]);
        EXPECT_EQ(m->textures[t].height, sizes[i][1]);
        // The missing file leaves its entry with the name but without a texture on the device.
        EXPECT_EQ(static_cast<bool>(gpu->textures[t]), i != 3);
    }
    EXPECT_TRUE(LogStartsWith("*** ERROR *** " + Path("model/gone.zvi") + " Loadできませんでした。"));
    // A missing texture is only logged: the model still opens and no box appears, although the
    // default asker is used.
    EXPECT_EQ(host.Requests().size(), 0u);
}

}  // namespace
