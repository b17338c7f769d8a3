// X import of 65,000 triangles with UVs and two materials, from a text file this benchmark writes
// (one Mesh with MeshNormals, MeshTextureCoords and MeshMaterialList) and from the binary file our
// writer makes of it: file read, parse, record filled, normals (no textures, no device). Beside
// each, assimp's command line on the same file ("assimp info <file> -r"): the import time it prints
// is processor time without its start-up, so it is compared with our processor time. assimp's
// face count checks our writer independently, and it reads a tzip and a bzip copy once, made by
// the tests' compressor, which checks our block layout against another reader. The goal: ours /
// assimp's below 1.0 for both files.
#include "platform/base/file.h"
#include "platform/gfx/xfile.h"
#include "runtime/import/x_file.h"
#include "runtime/model3/model3.h"
#include "runtime/model3/model3_normals.h"
#include "../tests/import/x_fixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// The expected face count follows from the grid: 2 * 250 * 130 = 65,000. The message in
// BM_AssimpImport spells that number out, so it changes together with these constants.
constexpr int kColumns = 250;
constexpr int kRows = 130;  // 250 x 130 quads = 65,000 triangles
constexpr int kTriangles = 2 * kColumns * kRows;

std::string Fixed(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6f", v);
    return b;
}

// The grid has 251 x 131 = 32,881 vertices, stored row by row: vertex i lies in column i % 251 and
// row i / 251, so vertex 252 is column 1 of row 1. The face indices rely on this order.
std::string TextFile() {
    const int across = kColumns + 1;
    const int vertices = across * (kRows + 1);
    std::string s = "xof 0303txt 0032\nMesh Grid {\n " + std::to_string(vertices) + ";\n";
    for (int i = 0; i < vertices; ++i) {
        const int c = i % across, r = i / across;
        // The semicolon after z closes the vertex; the comma then separates it from the next, and
        // after the last one a second semicolon closes the list.
        s += " " + Fixed(c * 0.1) + ";" + Fixed(r * 0.1) + ";" + Fixed(std::sin(c * 0.05)) + ";" +
             (i + 1 < vertices ? ",\n" : ";\n");
    }
    // Built apart from s because the same list is written twice, as the mesh's faces and as the
    // normals' faces.
    std::string faces = " " + std::to_string(kTriangles) + ";\n";
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            // p is the quad's corner with the lowest index, and the two triangles share the
            // diagonal from p to p + across + 1. For r = 1, c = 2, p is 253 and the triangles are
            // 253, 254, 505 and 253, 505, 504.
            const int p = r * across + c;
            // The list ends with the second triangle of the last quad, so the first triangle of a
            // quad can take a comma unconditionally.
            const bool last = r + 1 == kRows && c + 1 == kColumns;
            faces +=
                " 3;" + std::to_string(p) + "," + std::to_string(p + 1) + "," + std::to_string(p + across + 1) + ";,\n";
            faces += " 3;" + std::to_string(p) + "," + std::to_string(p + across + 1) + "," +
                     std::to_string(p + across) + (last ? ";;\n" : ";,\n");
        }
    s += faces;
    s += " MeshNormals {\n " + std::to_string(vertices) + ";\n";
    for (int i = 0; i < vertices; ++i)
        s += " 0.000000;0.000000;1.000000;" + std::string(i + 1 < vertices ? ",\n" : ";\n");
    // There is one normal per vertex in the same order, so the position indices serve as normal
    // indices too.
    s += faces + " }\n";
    s += " MeshTextureCoords {\n " + std::to_string(vertices) + ";\n";
    for (int i = 0; i < vertices; ++i) {
        const int c = i % across, r = i / across;
        // The cast comes before the division; in integers c / kColumns would be 0 for every column
        // but the last.
        s += " " + Fixed(double(c) / kColumns) + ";" + Fixed(double(r) / kRows) + ";" +
             (i + 1 < vertices ? ",\n" : ";\n");
    }
    s += " }\n MeshMaterialList {\n 2;\n " + std::to_string(kTriangles) + ";\n";
    // Faces 0 to 32,499 take material 0 and the rest material 1, so both materials are in use.
    for (int f = 0; f < kTriangles; ++f)
        s += std::string(" ") + (f < kTriangles / 2 ? "0" : "1") + (f + 1 < kTriangles ? ",\n" : ";;\n");
    s += "  Material {\n   1.000000;0.500000;0.250000;1.000000;;\n   8.000000;\n   0.000000;0.000000;0.000000;;\n"
         "   0.000000;0.000000;0.000000;;\n   TextureFilename {\n    \"wood.bmp\";\n   }\n  }\n";
    s += "  Material {\n   0.250000;0.500000;1.000000;1.000000;;\n   0.000000;\n   0.000000;0.000000;0.000000;;\n"
         "   0.000000;0.000000;0.000000;;\n  }\n }\n}\n";
    return s;
}

struct Files {
    std::filesystem::path dir;
    std::string text, binary, tzip, bzip;

    // The binary bytes come from the mesh our reader made of the text, so the read must precede
    // WriteXFile. The tzip copy packs the text bytes, the bzip copy the binary ones.
    Files() {
        dir = std::filesystem::temp_directory_path() / ("quillon_import_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string t = TextFile();
        const std::vector<std::uint8_t> textBytes(t.begin(), t.end());
        plat::gfx::XMesh mesh;
        std::string why;
        if (plat::gfx::ReadXFile(textBytes.data(), textBytes.size(), mesh, &why) != plat::gfx::XStatus::Ok)
            std::fprintf(stderr, "import_bench: our reader refuses the text file: %s\n", why.c_str());
        std::vector<std::uint8_t> bin;
        plat::gfx::WriteXFile(mesh, bin);
        text = Save("grid_text.x", textBytes);
        binary = Save("grid_binary.x", bin);
        tzip = Save("grid_tzip.x", XCompress(textBytes));
        bzip = Save("grid_bzip.x", XCompress(bin));
    }
    ~Files() { std::filesystem::remove_all(dir); }
    std::string Save(const char* name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = (dir / name).string();
        plat::SaveWholeFile(path, bytes.data(), bytes.size());
        return path;
    }
};

// The files are made at the first call and stay until the program exits, so repeated runs of a
// benchmark share them.
Files& TheFiles() {
    static Files files;
    return files;
}

// Per file: our processor seconds and assimp's, for the ratio printed at the end.
struct Ratios {
    // Both maps are keyed by NameOf's strings, which is how the two benchmarks' results are
    // paired. A later run of the same benchmark overwrites the earlier value.
    std::map<std::string, double> ours, theirs;
    ~Ratios() {
        for (const auto& [name, t] : ours) {
            const auto it = theirs.find(name);
            // A file measured on one side alone, as when a filter leaves out a benchmark, prints
            // no ratio.
            if (it == theirs.end() || it->second <= 0) continue;
            std::printf("X import, %s file: ours %.5f s, assimp %.5f s, ours / assimp = %.2f (goal below 1.0)\n",
                        name.c_str(), t, it->second, t / it->second);
        }
    }
};

Ratios& TheRatios() {
    static Ratios ratios;
    return ratios;
}

// The defaults mark what was not found in the output: faces stays -1 without a count line, which
// differs from a count of 0.
struct Assimp {
    bool ran = false;
    double importSeconds = 0;
    long faces = -1;
    std::string error;
};

// Runs the command through the shell with stderr joined to stdout, so error lines arrive in the
// same pipe as the figures.
Assimp RunAssimp(const std::string& path) {
    Assimp a;
    const std::string command = "assimp info '" + path + "' -r 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return a;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        const std::string s = line;
        // The 7 is the length of "approx.", so a tail of "approx. 0.042 seconds" is parsed from "
        // 0.042" and gives 0.042.
        if (s.find("import took approx.") != std::string::npos)
            std::sscanf(s.c_str() + s.find("approx.") + 7, "%lf", &a.importSeconds);
        if (s.rfind("Faces:", 0) == 0) std::sscanf(s.c_str() + 6, "%ld", &a.faces);
        if (s.find("ERROR") != std::string::npos) a.error = s;
    }
    // The status is 0 only when the command exits with success; a shell that cannot find the
    // program leaves ran false.
    a.ran = ::pclose(p) == 0;
    return a;
}

const std::string& PathOf(int form) {
    return form == 0 ? TheFiles().text : TheFiles().binary;
}
const char* NameOf(int form) {
    return form == 0 ? "text" : "binary";
}

void BM_XImport(benchmark::State& state) {
    const std::string& path = PathOf(static_cast<int>(state.range(0)));
    double cpu = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        std::vector<std::uint8_t> bytes;
        plat::ReadWholeFile(path, bytes);
        auto m = Model3_Alloc();
        // The face count is checked as well as the status, so an import that drops triangles
        // cannot pass as a fast one.
        if (X_ReadBytes(*m, bytes.data(), bytes.size(), path) != plat::gfx::XStatus::Ok || m->faceCount != kTriangles) {
            state.SkipWithError("our import refused the file or lost faces");
            break;
        }
        Model3_ComputeNormals(*m, false);
        benchmark::DoNotOptimize(m->normals.data());
        // Taken before bytes and m go out of scope, so freeing them is not in this figure, though
        // it is in the time the library reports.
        cpu += double(std::clock() - start) / CLOCKS_PER_SEC;
        ++n;
    }
    // A run that failed in its first iteration stores nothing, which also avoids dividing by zero.
    if (n > 0) TheRatios().ours[NameOf(static_cast<int>(state.range(0)))] = cpu / double(n);
}
BENCHMARK(BM_XImport)->Arg(0)->Arg(1)->ArgName("binary")->Unit(benchmark::kMillisecond);

// Manual time: the import time assimp prints; its wall time (with its start-up) as a counter.
void BM_AssimpImport(benchmark::State& state) {
    const std::string& path = PathOf(static_cast<int>(state.range(0)));
    double sum = 0, wall = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const Assimp a = RunAssimp(path);
        const double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The second test catches a run that exits with success but prints no import time.
        if (!a.ran || a.importSeconds <= 0) {
            state.SkipWithError(("assimp could not read the file (is assimp-utils installed?) " + a.error).c_str());
            break;
        }
        if (a.faces != kTriangles) {
            state.SkipWithError(("assimp counts " + std::to_string(a.faces) + " faces, not 65000").c_str());
            break;
        }
        state.SetIterationTime(a.importSeconds);
        sum += a.importSeconds;
        wall += w;
        ++n;
    }
    if (n > 0) {
        state.counters["wall_ms"] = 1000.0 * wall / double(n);
        TheRatios().theirs[NameOf(static_cast<int>(state.range(0)))] = sum / double(n);
    }
}
BENCHMARK(BM_AssimpImport)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("binary")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Once: the compressed copies read by assimp, face count as the check.
void BM_AssimpReadsOurCompressedForms(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string* path : {&TheFiles().tzip, &TheFiles().bzip}) {
            const Assimp a = RunAssimp(*path);
            if (!a.ran || a.faces != kTriangles) {
                state.SkipWithError(
                    ("assimp reads " + *path + " as " + std::to_string(a.faces) + " faces " + a.error).c_str());
                // Leaves both loops at once; a break would leave just the inner one.
                return;
            }
        }
    }
}
BENCHMARK(BM_AssimpReadsOurCompressedForms)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
