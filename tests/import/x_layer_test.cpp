// The X layer on byte images: every form gives the same mesh; frames, merging, fanning, material
// order and the places UVs and colours come from; and the refusals, each with its reason.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/text.h"
#include "platform/gfx/xfile.h"
#include "x_fixtures.h"

namespace {

using namespace plat::gfx;

// Two meshes in nested frames: A (a quad, two materials inline, one referenced by name) inside
// Child inside Root, then B (a triangle without a material list) in Root.
const char* kScene = R"(
template Vector {
 <3D82AB5E-62DA-11cf-AB39-0020AF71E433>
 FLOAT x;
 FLOAT y;
 FLOAT z;
}
// a material named at the top, used by reference
Material Blue { 0.000000;0.000000;1.000000;1.000000;; 5.0; 0.1;0.2;0.3;; 0.0;0.0;0.0;; }
Frame Root {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; }
 Frame Child {
  FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 0,5,0,1;; }
  Mesh A {
   5;
   0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;, 0.5;0.5;-1.5e0;;
   3;
   4;0,1,2,3;,
   3;0,1,4;,
   3;1,2,4;;
   MeshNormals { 1; 0.0;0.0;-1.0;; 3; 4;0,0,0,0;, 3;0,0,0;, 3;0,0,0;; }
   MeshTextureCoords { 5; 0.0;0.0;, 1.0;0.0;, 1.0;1.0;, 0.0;1.0;, 0.5;0.5;; }
   MeshVertexColors { 2; 0;1.0;0.0;0.0;1.0;, 3;0.0627451;0.1254902;0.1882353;1.0;; }
   MeshMaterialList {
    2; 2; 1, 0;;
    Material { 0.5;1.0;0.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { "wood.bmp"; } }
    { Blue }
   }
  }
 }
 Mesh B {
  3; 0;0;0;, 0;0;1;, 0;1;1;;
  1; 3;2,1,0;;
 }
}
)";

// Reports a refusal with its reason but still returns, so the caller's own ASSERT on the sizes has
// to come before it indexes into the mesh.
XMesh Read(const std::vector<std::uint8_t>& bytes) {
    XMesh m;
    std::string why;
    EXPECT_EQ(ReadXFile(bytes.data(), bytes.size(), m, &why), XStatus::Ok) << why;
    return m;
}

// UVs and colours are indexed by the position count, so both meshes need one of each per position.
// Normals, ranges and the other material fields are not compared. A failed ASSERT leaves only this
// function, and the calling test goes on.
void ExpectSame(const XMesh& a, const XMesh& b) {
    ASSERT_EQ(a.positions.size(), b.positions.size());
    for (std::size_t i = 0; i < a.positions.size(); ++i) {
        EXPECT_FLOAT_EQ(a.positions[i].x, b.positions[i].x);
        EXPECT_FLOAT_EQ(a.positions[i].y, b.positions[i].y);
        EXPECT_FLOAT_EQ(a.positions[i].z, b.positions[i].z);
        EXPECT_FLOAT_EQ(a.uvs[i].u, b.uvs[i].u);
        EXPECT_FLOAT_EQ(a.uvs[i].v, b.uvs[i].v);
        EXPECT_EQ(a.colours[i], b.colours[i]);
    }
    ASSERT_EQ(a.triangles.size(), b.triangles.size());
    for (std::size_t i = 0; i < a.triangles.size(); ++i) {
        EXPECT_EQ(a.triangles[i].material, b.triangles[i].material);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(a.triangles[i].v[k], b.triangles[i].v[k]);
    }
    ASSERT_EQ(a.materials.size(), b.materials.size());
    for (std::size_t i = 0; i < a.materials.size(); ++i) {
        EXPECT_EQ(a.materials[i].textureFile, b.materials[i].textureFile);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(a.materials[i].diffuse[k], b.materials[i].diffuse[k]);
    }
}

TEST(XLayer, FramesMoveEveryMeshAndTheMeshesMergeInFileOrder) {
    const XMesh m = Read(XText(kScene));
    // Five vertices of A followed by three of B, so B's vertex numbers are shifted by 5.
    ASSERT_EQ(m.positions.size(), 8u);
    // A: child (scale 2, up 5) times parent (right 10), as row vectors.
    EXPECT_FLOAT_EQ(m.positions[1].x, 12.0f);
    // Vertex 1 of A is (1, 0, 0): doubled to (2, 0, 0), raised to (2, 5, 0), then moved right to
    // (12, 5, 0). With the matrices in the other order x would be 22.
    EXPECT_FLOAT_EQ(m.positions[1].y, 5.0f);
    EXPECT_FLOAT_EQ(m.positions[4].z, -3.0f);
    // B: only the parent's move.
    EXPECT_FLOAT_EQ(m.positions[6].x, 10.0f);
    // Vertex 6 is B's second, (0, 0, 1). It lies outside Child, so it is neither scaled nor
    // raised.
    EXPECT_FLOAT_EQ(m.positions[6].z, 1.0f);
    // The normal keeps its length although Child scales by 2.
    EXPECT_FLOAT_EQ(m.normals[0].z, -1.0f);
    EXPECT_FLOAT_EQ(m.uvs[4].u, 0.5f);
    // Colours: round(c x 255); vertices without a colour get 0.
    EXPECT_EQ(m.colours[0], 0xFFFF0000u);
    // 0.0627451 x 255 rounds to 16, which is 0x10; the other two give 0x20 and 0x30.
    EXPECT_EQ(m.colours[3], 0xFF102030u);
    EXPECT_EQ(m.colours[1], 0u);

    // Materials in file order: A's inline one, the referenced Blue, then white for B.
    ASSERT_EQ(m.materials.size(), 3u);
    // The file's order within the list decides, not the place of definition: Blue stands at the
    // top of the file but comes second.
    EXPECT_EQ(m.materials[0].textureFile, "wood.bmp");
    EXPECT_FLOAT_EQ(m.materials[0].diffuse[0], 0.5f);
    EXPECT_FLOAT_EQ(m.materials[1].diffuse[2], 1.0f);
    EXPECT_FLOAT_EQ(m.materials[1].power, 5.0f);
    EXPECT_FLOAT_EQ(m.materials[1].specular[2], 0.3f);

    // The quad fanned from corner 0 with material 1; the list is shorter than the faces, so the
    // third face takes its last entry (0). Sorted by material, file order kept within one.
    struct Tri {
        std::uint32_t a, b, c, material;
    };
    // A's list gives material 1 to the quad and 0 to the next face, so the two single triangles
    // come before the two halves of the quad. B's corners 2, 1, 0 become 7, 6, 5 with their
    // winding kept.
    const Tri want[] = {{0, 1, 4, 0}, {1, 2, 4, 0}, {0, 1, 2, 1}, {0, 2, 3, 1}, {7, 6, 5, 2}};
    ASSERT_EQ(m.triangles.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.triangles[i].v[0], want[i].a);
        EXPECT_EQ(m.triangles[i].v[1], want[i].b);
        EXPECT_EQ(m.triangles[i].v[2], want[i].c);
        EXPECT_EQ(m.triangles[i].material, want[i].material);
    }
    // One range per material over the sorted triangles: material 1 starts after the two triangles
    // of material 0 and covers the two of the quad.
    ASSERT_EQ(m.ranges.size(), 3u);
    EXPECT_EQ(m.ranges[1].material, 1u);
    EXPECT_EQ(m.ranges[1].first, 2u);
    EXPECT_EQ(m.ranges[1].count, 2u);
}

// The mesh read from plain text is the reference for the other three forms, first with a small
// scene and then with bodies that need several blocks.
TEST(XLayer, TextBinaryAndBothCompressedFormsGiveTheSameMesh) {
    const XMesh text = Read(XText(kScene));
    std::vector<std::uint8_t> binary;
    // The writer gets the merged mesh with the frames already applied, so reading it back must not
    // move anything a second time.
    ASSERT_TRUE(WriteXFile(text, binary));
    EXPECT_EQ(std::string(binary.begin(), binary.begin() + 16), "xof 0303bin 0032");
    ExpectSame(Read(binary), text);
    ExpectSame(Read(XCompress(XText(kScene))), text);
    ExpectSame(Read(XCompress(binary)), text);

    // Bodies past one block: the blocks chain their dictionaries.
    std::string big = "Mesh Big {\n 6000;\n";
    // Commas separate the vertices, and the last one takes a second semicolon to close the array.
    for (int i = 0; i < 6000; ++i) big += std::to_string(i) + ".25;0.0;1.0;" + (i + 1 < 6000 ? ",\n" : ";\n");
    big += " 2000;\n";
    // Triangle i uses vertices 3i to 3i + 2, so the last one ends at 5999 and every vertex is used
    // once.
    for (int i = 0; i < 2000; ++i)
        big += "3;" + std::to_string(3 * i) + "," + std::to_string(3 * i + 1) + "," + std::to_string(3 * i + 2) +
               (i + 1 < 2000 ? ";,\n" : ";;\n");
    big += "}\n";
    const std::vector<std::uint8_t> plain = XText(big);
    // Guards the purpose of the test: a shorter body would fit into fewer blocks and hardly
    // exercise the chain.
    ASSERT_GT(plain.size(), 3u * 32768);
    const XMesh bigText = Read(plain);
    ASSERT_EQ(bigText.triangles.size(), 2000u);
    EXPECT_FLOAT_EQ(bigText.positions[5999].x, 5999.25f);
    ExpectSame(Read(XCompress(plain)), bigText);
    std::vector<std::uint8_t> bigBinary;
    // The binary body spans several blocks too: 6000 positions of three 4-byte floats are 72000
    // bytes by themselves.
    ASSERT_TRUE(WriteXFile(bigText, bigBinary));
    ExpectSame(Read(XCompress(bigBinary)), bigText);
}

TEST(XLayer, SixtyFourBitFloatsAndTheBinaryTokensReadAsTheTextDoes) {
    // The last digits of the header make XBin write each float in eight bytes, and the reader must
    // take the width from the same place.
    XBin b("xof 0302bin 0064");
    // Counts and indices are spread over separate lists here. The reader has to take them as one
    // run of values, whatever the list borders.
    b.open("Mesh").ints({3}).floats({0.5, 0, 0, 1e10, 0, 0, 0, 0, -2.25}).ints({1}).ints({3, 0, 1, 2});
    b.open("MeshMaterialList").ints({1}).ints({1}).ints({0});
    // Eleven values: four for diffuse, one for power, three each for specular and emissive.
    b.open("Material").floats({0.25, 0.5, 0.75, 1, 2, 0, 0, 0, 0, 0, 0});
    b.open("TextureFilename").str(plat::ToCp932("木目.bmp")).close();
    // Closes Material, MeshMaterialList and Mesh, in that order; the texture object was closed on
    // its own line.
    b.close().close().close();
    const XMesh m = Read(b.b);
    ASSERT_EQ(m.positions.size(), 3u);
    EXPECT_FLOAT_EQ(m.positions[0].x, 0.5f);
    EXPECT_FLOAT_EQ(m.positions[1].x, 1e10f);
    EXPECT_FLOAT_EQ(m.positions[2].z, -2.25f);
    ASSERT_EQ(m.materials.size(), 1u);
    EXPECT_FLOAT_EQ(m.materials[0].diffuse[2], 0.75f);
    // A CP932 name reads as UTF-8.
    EXPECT_EQ(m.materials[0].textureFile, "木目.bmp");
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(WriteXFile(m, again));
    const std::string bytes(again.begin(), again.end());
    // The name is UTF-8 in memory, so the writer has to convert it back to CP932.
    EXPECT_NE(bytes.find(plat::ToCp932("木目.bmp")), std::string::npos);
    EXPECT_EQ(Read(again).materials[0].textureFile, "木目.bmp");

    // Empty lists carry nothing, however many stand in a row.
    XBin empty;
    empty.open("Mesh");
    // Each empty list is six bytes, a token and a zero count, so 1,200,000 bytes lie between the
    // mesh's opening and its vertex count.
    for (int i = 0; i < 200000; ++i) empty.u16(6).u32(0);
    empty.ints({1}).floats({1, 2, 3}).ints({0}).close();
    // at() throws if the vertex was lost, where plain indexing would read past the end.
    EXPECT_FLOAT_EQ(Read(empty.b).positions.at(0).z, 3.0f);
}

// FVFData and DeclData carry floats as whole DWORDs, so the text needs a float's bit pattern as a
// number: 0.25f becomes 0x3E800000, written 1048576000.
std::uint32_t Bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST(XLayer, UvsAndColoursComeFromFvfDataAndDeclData) {
    // Two vertices and no faces, with the mesh left open so that each variant can add its data
    // object and close both.
    const std::string mesh = "Mesh M { 2; 0;0;0;, 1;0;0;; 0; ";
    // FVFData: diffuse then one set of two floats (FVF 0x140).
    const std::string fvf = mesh + "FVFData { 320; 6; 4278255360, " + std::to_string(Bits(0.25f)) + ", " +
                            std::to_string(Bits(0.5f)) + ", 2164195328, " + std::to_string(Bits(1.0f)) + ", " +
                            std::to_string(Bits(0.75f)) + "; } }";
    XMesh a = Read(XText(fvf));
    // Six DWORDs are two vertices of three: colour, u, v. The decimal 4278255360 is 0xFF00FF00 and
    // 2164195328 is 0x80FF0000, so the second also shows that alpha is kept.
    EXPECT_EQ(a.colours[0], 0xFF00FF00u);
    EXPECT_EQ(a.colours[1], 0x80FF0000u);
    EXPECT_FLOAT_EQ(a.uvs[0].u, 0.25f);
    EXPECT_FLOAT_EQ(a.uvs[1].v, 0.75f);
    // DeclData: a normal (skipped), UV 0 as FLOAT2 and colour 0 as D3DCOLOR.
    const std::string decl = mesh + "DeclData { 3; 2;0;3;0;, 1;0;5;0;, 4;0;10;0;; 12; 0,0,0, " +
                             std::to_string(Bits(0.125f)) + "," + std::to_string(Bits(2.0f)) + ", 4278190335, 0,0,0, " +
                             std::to_string(Bits(-1.0f)) + "," + std::to_string(Bits(3.0f)) + ", 4294967295; } }";
    XMesh b = Read(XText(decl));
    // Twelve DWORDs are two vertices of six: three for the normal, two for the UV, one for the
    // colour. The normal is not used, but its size must be counted, or the UV would be read from
    // its zeros.
    EXPECT_FLOAT_EQ(b.uvs[0].u, 0.125f);
    EXPECT_FLOAT_EQ(b.uvs[1].v, 3.0f);
    EXPECT_EQ(b.colours[0], 0xFF0000FFu);
    EXPECT_EQ(b.colours[1], 0xFFFFFFFFu);
}

TEST(XLayer, AFileWithoutMaterialsHasNoneAndTrianglesOfMaterialZero) {
    // A Header object (ignored), and a name that begins with a digit.
    const XMesh m =
        Read(XText("Header { 1; 0; 1; }\nMesh 3ds_Box01 { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 4;0,1,2,3;, "
                   "2;0,1;; }"));
    EXPECT_TRUE(m.materials.empty());
    ASSERT_EQ(m.triangles.size(), 2u);  // the face of two corners gives none
    // The index is 0 although the material list is empty, so a caller has to check the list before
    // looking the material up.
    EXPECT_EQ(m.triangles[1].material, 0u);
}

struct Refusal {
    const char* what;
    std::vector<std::uint8_t> bytes;
    XStatus status;
    const char* reason;  // the start of the reason, or a part of it
};

// Takes its own copy, so the caller's bytes stay whole for other cases. n must not pass the size,
// or zeros would be added.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> b, std::size_t n) {
    b.resize(n);
    return b;
}

// Overwrites in place without changing the length. at() throws for an offset past the end, so a
// wrong offset cannot pass unnoticed.
std::vector<std::uint8_t> Patch(std::vector<std::uint8_t> b, std::size_t at, std::initializer_list<std::uint8_t> v) {
    for (std::uint8_t x : v) b.at(at++) = x;
    return b;
}

TEST(XLayer, BrokenFilesAreRefusedWholeWithTheirReason) {
    // The offsets patched below follow XCompress: total size at 16, the block's inflated size at
    // 20, its compressed size at 22, "CK" at 24 and the deflate stream from 26. Low bytes come
    // first, so {0x01, 0x81} at 20 states 0x8101 = 33025.
    const std::vector<std::uint8_t> tzip = XCompress(XText(kScene));
    XBin lying;
    // The count promises 1000 vertices but only three values follow, so it has to be checked
    // against what is left before memory is set aside for it.
    lying.open("Mesh").ints({1000}).floats({0, 0, 0}).close();
    XBin pastTable;
    // Three vertices allow the indices 0 to 2, so 3 is the first one past the table.
    pastTable.open("Mesh").ints({3}).floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).ints({1}).ints({3, 0, 1, 3}).close();
    XBin bigList;
    // Four bytes times 0x40000000 is exactly 2 to the 32nd, which would wrap to 0 in 32-bit
    // arithmetic and let the list pass.
    bigList.open("Mesh").u16(6).u32(0x40000000).close();
    XBin unknown;
    unknown.open("Mesh").u16(99);
    // A block that inflates past its stated size: 100 bytes stated, 200 packed.
    std::vector<std::uint8_t> longBlock = XCompress(XText(std::string(200, ' ')));
    // Byte 20 is the low byte of the inflated size; the high byte is already 0 for a body of 200.
    longBlock[20] = 100;
    const Refusal cases[] = {
        {"not X", XText("Mesh {}", "zvp 0303txt 0032"), XStatus::WrongMagic, ""},
        {"empty", {}, XStatus::WrongMagic, ""},
        {"short header", {'x', 'o', 'f', ' ', '0', '3'}, XStatus::Broken, "offset 4: the file ends inside the header"},
        {"unknown format", XText("", "xof 0303zip 0032"), XStatus::Broken, "offset 8: unknown format \"zip \""},
        {"unknown float size", XText("", "xof 0303txt 0016"), XStatus::Broken, "offset 12: unknown float size"},
        {"text cut inside a mesh", XText("Mesh { 3; 0;0;"), XStatus::Broken, "the file ends inside Mesh"},
        {"vertex count past the values", XText("Mesh { 9; 0;0;0;; 0; }"), XStatus::Broken,
         "offset 16, Mesh: the vertex count 9 passes the 4 values left"},
        {"binary count past the values", lying.b, XStatus::Broken, "the vertex count 1000 passes the 3 values left"},
        {"list past the bytes", bigList.b, XStatus::Broken, "a list of 1073741824 values passes the end"},
        {"unknown token", unknown.b, XStatus::Broken, "unknown token 99"},
        {"index past the vertices", pastTable.b, XStatus::Broken, "the vertex index 3 is past a table of 3"},
        {"material index past the list",
         XText("Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 1;; Material { "
               "1;1;1;1;;0;0;0;0;;0;0;0;; } } }"),
         XStatus::Broken, "the material index 1 is past a table of 1"},
        {"fewer materials than counted",
         XText("Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 2; 1; 1;; Material { "
               "1;1;1;1;;0;0;0;0;;0;0;0;; } } }"),
         XStatus::Broken, "2 materials counted, 1 given"},
        {"reference to nothing",
         XText("Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { Gone } } }"),
         XStatus::Broken, "no material named 'Gone'"},
        {"normals for other faces",
         XText("Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;, 3;0,0,0;; } }"),
         XStatus::Broken, "2 faces for a mesh of 1"},
        {"colour of no vertex", XText("Mesh { 1; 0;0;0;; 0; MeshVertexColors { 1; 5;1;1;1;1;; } }"), XStatus::Broken,
         "the vertex index 5 is past a table of 1"},
        {"FVF data of the wrong size", XText("Mesh { 2; 0;0;0;,1;0;0;; 0; FVFData { 64; 3; 1,2,3; } }"),
         XStatus::Broken, "3 DWORDs for 2 vertices of 1"},
        {"declaration of an unknown type", XText("Mesh { 1; 0;0;0;; 0; DeclData { 1; 40;0;5;0;; 0; } }"),
         XStatus::Broken, "element 0 has the unknown type 40"},
        {"number out of range", XText("Mesh { 1; 1e999;0;0;; 0; }"), XStatus::Broken,
         "offset 26: a number out of range"},
        {"unclosed string", XText("Material M { 1;1;1;1;;0;0;0;0;;0;0;0;; TextureFilename { \"wood.bmp } }"),
         XStatus::Broken, "a string without its closing quote"},
        {"objects nested without end", XText(std::string(5000, '{')), XStatus::Broken, "data outside any object"},
        {"frames nested without end",
         [] {
             std::string s;
             // 100 frames go well past the limit of 64, and none is closed: the depth has to be
             // refused before the missing ends are noticed.
             for (int i = 0; i < 100; ++i) s += "Frame {";
             return XText(s);
         }(),
         XStatus::Broken, "objects nested deeper than 64"},
        {"compressed, cut inside a block", Cut(tzip, tzip.size() - 5), XStatus::Broken,
         "offset 20, block: compressed size"},
        {"compressed, block past 32 KB", Patch(tzip, 20, {0x01, 0x81}), XStatus::Broken,
         "inflated size 33025 past 32768"},
        {"compressed, no signature", Patch(tzip, 24, {'C', 'X'}), XStatus::Broken, "no \"CK\" signature"},
        {"compressed, broken deflate stream", Patch(tzip, 26, {0xFF, 0xFF, 0xFF, 0xFF}), XStatus::Broken,
         "a broken deflate stream"},
        {"compressed, inflates past its size", longBlock, XStatus::Broken, "inflates past its size 100"},
        {"compressed, past the stated total", Patch(tzip, 16, {20, 0, 0, 0}), XStatus::Broken,
         "inflates past the stated size 20"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        XMesh m;
        // One position marks the mesh as already in use, so that both a clearing and a partial
        // fill would change its size.
        m.positions.resize(1);
        std::string why;
        EXPECT_EQ(ReadXFile(c.bytes.data(), c.bytes.size(), m, &why), c.status);
        // An empty reason is found in any text, so the WrongMagic cases check the status alone.
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(m.positions.size(), 1u);  // untouched
    }
}

}  // namespace
