// The reader a load picks by the file's extension, and what a reader's refusal does to the load:
// it fails whole, and none of the steps after the reader touch the record.
#include <gtest/gtest.h>

#include "loader_fixture.h"
#include "model3_fixtures.h"
#include "runtime/core/pending.h"
#include "runtime/import/x_file.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/model3_zvp.h"
#include "triangle_model.h"

namespace {

class ModelReaders : public LibraryFixture {
protected:
    void TearDown() override {
        ZV.editorHost = 0;  // the library object outlives the globals' stop
        LibraryFixture::TearDown();
    }
};

TEST(ModelReaderChoice, TheExtensionPicksTheImporterInAnyCase) {
    const struct {
        const char* path;
        Model3Importer reader;
    } cases[] = {
        {"a.dxf", Dxf_Read},       {"a.DXF", Dxf_Read},        {"a.lwo", Lwo_Read},
        {"a.Lwo", Lwo_Read},       {"a.mqo", Mqo_Read},        {"a.MQO", Mqo_Read},
        {"a.mx", Mx_Read},         {"a.mX", Mx_Read},          {"a.rok", Rok_Read},
        {"a.ROK", Rok_Read},       {"a.x", X_Read},            {"a.X", X_Read},
        {"dir.lwo/a.b.x", X_Read}, {"dir\\m.v2.Mqo", Mqo_Read},
        // ZVP has its own front; the rest have no reader.
        {"a.zvp", nullptr},        {"a.ZVP", nullptr},         {"a.xx", nullptr},
        {"a.mx.bak", nullptr},     {"a.x ", nullptr},          {"x", nullptr},
        {".x", nullptr},           {"dir.x/model", nullptr},   {"", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(Model3_ImporterFor(c.path), c.reader) << '"' << c.path << '"';
}

TEST_F(ModelReaders, ARefusedFileFailsTheLoadBeforeAnyStepAfterTheReader) {
    ZV.editorHost = 1;  // a load inside the editor sets the animate flag in its tail
    WriteFile("m.lwo", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'W', 'O', 'B'});
    WriteFile("m.obj", {'v', ' ', '0', ' ', '0', ' ', '0'});
    ASSERT_TRUE(Model3_Save(*Test_TriangleModel(), Path("m.zvp")));
    // Refused: the record keeps what it had, is not loaded, and is on its way out.
    for (const char* name : {"m.lwo", "m.obj"}) {
        SCOPED_TRACE(name);
        const int id = Model3_Create();
        Model3* m = Model3_Get(id);
        ASSERT_NE(m, nullptr);
        m->groups[0].boxMin = {1, 2, 3};
        m->groups[0].centre = {4, 5, 6};
        EXPECT_EQ(Model3_Load(id, Path(name)), -1);
        EXPECT_FALSE(Model3_IsLoaded(id));
        EXPECT_TRUE(m->releaseRequested);
        EXPECT_EQ(m->animate, 0);
        EXPECT_FLOAT_EQ(m->groups[0].boxMin.y, 2.0f);
        EXPECT_FLOAT_EQ(m->groups[0].centre.z, 6.0f);
    }
    // Read: the whole tail has run, the loaded flag last.
    const int id = Model3_Create();
    ASSERT_EQ(Model3_Load(id, Path("m.zvp")), id);
    const Model3* m = Model3_Get(id);
    EXPECT_TRUE(Model3_IsLoaded(id));
    EXPECT_FALSE(m->releaseRequested);
    EXPECT_EQ(m->animate, 1);
    EXPECT_FLOAT_EQ(m->groups[0].boxMax.y, 4.0f);
    EXPECT_FLOAT_EQ(m->groups[0].centre.x, 1.0f);
}

TEST_F(ModelReaders, AFileOfAnyCaseReachesItsReaderOnTheLoaderThread) {
    // ZVP in any case is read; each placeholder names its own format in the refusal.
    ASSERT_TRUE(Model3_Save(*Test_TriangleModel(), Path("box.ZVP")));
    const int zvp = Model3_LoadWait(Path("box.ZVP"));
    ASSERT_TRUE(Model3_IsLoaded(zvp));
    EXPECT_EQ(Model3_Get(zvp)->faceCount, 1);
    const struct {
        const char* name;
        const char* reason;
    } refused[] = {{"a.DxF", "the DXF reader is not built yet"}, {"a.lWo", "the LWO reader is not built yet"},
                   {"a.MQO", "the MQO reader is not built yet"}, {"a.MX", "the MX reader is not built yet"},
                   {"a.Rok", "the ROK reader is not built yet"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        WriteFile(c.name, {'d', 'a', 't', 'a'});
        const int id = Model3_LoadWait(Path(c.name));
        EXPECT_FALSE(Model3_IsLoaded(id));
        EXPECT_TRUE(Model3_Get(id)->releaseRequested);
        EXPECT_TRUE(LogHas(Path(c.name) + " を開くことができませんでした。 (" + c.reason + ")"));
    }
    EXPECT_EQ(host.Requests().size(), 0u);  // a program's loads: the log only
}

TEST_F(ModelReaders, TheWritersNotBuiltFailTheirSaveAndWriteNothing) {
    const std::string path = Path("m.out");
    const struct {
        bool (*write)(int, const std::string&);
        const char* reason;
    } cases[] = {{Lwo_Write, "the LWO writer is not built yet"}, {Mx_Write, "the MX writer is not built yet"}};
    for (const auto& c : cases) {
        EXPECT_FALSE(c.write(0, path)) << c.reason;
        EXPECT_EQ(LogLines().back(), path + " を保存できませんでした。 (" + c.reason + ")");
        EXPECT_FALSE(plat::PathExists(path));
    }
}

}  // namespace
