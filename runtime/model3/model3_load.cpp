/*
 * Carries a model from a file name to a filled record, in two halves that meet in that record.
 * Model3_LoadAsync reserves an ID and queues the names. Model3_LoadFromFolder stores them and
 * hands over to Model3_Load, which picks a reader by extension and then runs Model3_FinishLoad.
 * Model3_WaitLoaded learns the outcome only by polling the record, so `loaded` may be set only
 * when the model is ready to use, and a refused file has to request the release instead.
 */
#include "runtime/model3/model3_load.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/path.h"
#include "platform/base/thread.h"
#include "platform/win/win.h"
#include "runtime/core/device.h"
#include "runtime/core/file_report.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/loader.h"
#include "runtime/core/log.h"
#include "runtime/core/pending.h"
#include "runtime/import/x_file.h"
#include "runtime/model3/model3_bones.h"
#include "runtime/model3/model3_normals.h"
#include "runtime/model3/model3_pose.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/model3_zvp.h"
#include "runtime/render/texture.h"

namespace {

// Counts UTF-8 characters, not bytes: continuation bytes (10xxxxxx) are passed over, so the cut
// lands on the first byte of the 256th character and never splits one. With 300 characters of
// three bytes each it cuts at byte 765.
std::string Cut255(std::string s) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (++chars > 255) {
            s.resize(i);
            break;
        }
    }
    return s;
}

// Where the extension's '.' stands, or npos: the last '.' of the last component, not its first.
std::size_t ExtensionDot(const std::string& path) {
    const std::size_t sep = path.find_last_of("/\\");
    const std::size_t start = sep == std::string::npos ? 0 : sep + 1;
    const std::size_t dot = path.rfind('.');
    // Both numbers index the whole path, so this also drops a dot that belongs to a folder: in
    // "a.b/c" the dot is at 1 and the name starts at 4. A dot at the start itself, as in ".x", is
    // part of the name.
    if (dot == std::string::npos || dot <= start) return std::string::npos;
    return dot;
}

// Group boxes and centres from the corners' positions, in one pass over the faces: each group
// still sees its own faces in face order. A run of faces of one group keeps its box in locals.
void ComputeGroupBoxes(Model3& m) {
    // The stored count is held to the entries that exist, so the group indices used below stay
    // inside the vector.
    const int groups = std::clamp<int>(m.groupCount, 0, static_cast<int>(m.groups.size()));
    std::vector<std::uint8_t> any(static_cast<std::size_t>(groups), 0);
    for (int g = 0; g < groups; ++g) {
        Model3Group& group = m.groups[static_cast<std::size_t>(g)];
        // An inverted box: the first corner replaces both ends, so a lone x of 5 gives 5 to 5. A
        // group without a usable corner keeps these values, and `any` tells it apart when the
        // centres are made.
        group.boxMin = {99999.0f, 99999.0f, 99999.0f};
        group.boxMax = {-99999.0f, -99999.0f, -99999.0f};
    }
    const Vec3* const positions = m.positions.data();
    const int positionCount = m.positionCount;
    int current = -1;
    Vec3 lo{}, hi{};
    bool seen = false;
    // Writes the running box back to its group; before the first face there is none. `any` is only
    // ever set here, because a later run of the same group may hold no usable corner and must not
    // undo an earlier one.
    auto keep = [&] {
        if (current < 0) return;
        m.groups[static_cast<std::size_t>(current)].boxMin = lo;
        m.groups[static_cast<std::size_t>(current)].boxMax = hi;
        if (seen) any[static_cast<std::size_t>(current)] = 1;
    };
    for (int f = 0; f < m.faceCount; ++f) {
        const Model3Face& face = m.faces[static_cast<std::size_t>(f)];
        if (face.group < 0 || face.group >= groups) continue;
        if (face.group != current) {
            keep();
            current = face.group;
            // Resumed from the record, not restarted: with faces of groups 0, 1, 0 the third face
            // must widen the box the first one left.
            lo = m.groups[static_cast<std::size_t>(current)].boxMin;
            hi = m.groups[static_cast<std::size_t>(current)].boxMax;
            seen = false;
        }
        const int corners = face.cornerCount < 4 ? face.cornerCount : 4;
        for (int c = 0; c < corners; ++c) {
            const int p = face.corners[c].position;
            if (p < 0 || p >= positionCount) continue;
            const Vec3 v = positions[p];
            seen = true;
            lo.x = v.x < lo.x ? v.x : lo.x;
            lo.y = v.y < lo.y ? v.y : lo.y;
            lo.z = v.z < lo.z ? v.z : lo.z;
            hi.x = v.x > hi.x ? v.x : hi.x;
            hi.y = v.y > hi.y ? v.y : hi.y;
            hi.z = v.z > hi.z ? v.z : hi.z;
        }
    }
    // The last run has no change of group after it, so it is stored here.
    keep();
    for (int g = 0; g < groups; ++g) {
        Model3Group& group = m.groups[static_cast<std::size_t>(g)];
        if (any[static_cast<std::size_t>(g)]) {
            group.centre = {(group.boxMin.x + group.boxMax.x) * 0.5f, (group.boxMin.y + group.boxMax.y) * 0.5f,
                            (group.boxMin.z + group.boxMax.z) * 0.5f};
        } else {
            group.centre = {0.0f, 0.0f, 0.0f};
        }
    }
}

// Lets a reader request the release and refuse in one statement. Model3_Load requests the release
// again when it sees the false.
bool Fail(int id) {
    Model3_Release(id);
    return false;
}

}  // namespace

// The case is kept, so callers compare without regard to it. A path ending in '.' gives the empty
// string too.
std::string Lib_GetFileExtension(const std::string& path) {
    const std::size_t dot = ExtensionDot(path);
    return dot == std::string::npos ? std::string() : Cut255(path.substr(dot + 1));
}

// The dot goes with the extension: "a/b.x" becomes "a/b". The limit of 255 counts the folders as
// well, not just the name.
std::string Lib_StripFileExtension(const std::string& path) {
    const std::size_t dot = ExtensionDot(path);
    return Cut255(dot == std::string::npos ? path : path.substr(0, dot));
}

int Model3_LoadAsync(const std::string& folder, const std::string& fileName, FileAsker asker) {
    const int id = Model3_Create();
    if (id < 0) return -1;
    LibDataLoader* loader = Lib_Loader();
    // Without a running loader no job would ever end: the load fails now instead of hanging.
    const bool running = loader && loader->State() == LoaderState::Running;
    if (!running || !loader->Enqueue(id, folder, fileName, asker)) {
        Lib_ReportCannotOpen(folder.empty() ? fileName : plat::PathJoin(folder, fileName),
                             running ? "the name is too long" : "the loader is not running", asker);
        Model3_Release(id);
    }
    // A refused job still returns its ID, so the caller finds the failure in the record; -1 means
    // only that no ID was left.
    return id;
}

int Model3_LoadWait(const std::string& fileName, FileAsker asker) {
    std::string folder = plat::CurrentFolder();
    std::string name = fileName;
    const std::string normal = plat::NormalizeSlashes(fileName);
    // Only a name that starts with '/' once normalised replaces the current folder. Any other name
    // stays whole, subfolders included, and is joined to that folder later.
    if (!normal.empty() && normal[0] == '/') {
        folder = plat::PathFolder(normal);
        name = plat::PathFileName(normal);
    }
    const int id = Model3_LoadAsync(folder, name, asker);
    Model3_WaitLoaded(id);
    return id;
}

namespace {
// A count and not a flag: a dispatched message may start a second wait inside the first, and the
// end of the inner one must not hide the outer one.
int gWaitDepth = 0;  // main thread only
}  // namespace

bool Model3_IsWaiting() { return gWaitDepth > 0; }

void Model3_WaitLoaded(int id) {
    ++gWaitDepth;
    bool quit = false;
    int quitCode = 0;
    for (;;) {
        plat::Message m;
        if (plat::PeekMessage(m, {}, 0, 0, plat::Peek::Remove)) {
            if (m.message == plat::msg::Quit) {
                // Kept for the caller's own loop: the program still ends when asked.
                quit = true;
                quitCode = static_cast<int>(m.wParam);
                // A quit does not cut the wait short; if several arrive, the last exit code is the
                // one kept.
                continue;
            }
            if (!plat::FilterMessage(m)) {
                plat::TranslateMessage(m);
                plat::DispatchMessage(m);
            }
            // The queue is emptied before the model is looked at, so the sleep below is reached
            // only when no message is pending.
            continue;
        }
        // Looked up on each pass: a handler dispatched above may have released the model, and a
        // pointer kept from an earlier pass could then be stale.
        Model3* model = Model3_Get(id);
        if (!model || model->loaded || model->releaseRequested) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    --gWaitDepth;
    // Posted only after the loop; inside it, the next PeekMessage would take the same quit out
    // again.
    if (quit) plat::PostQuitMessage(quitCode);
}

int Model3_LoadFromFolder(int id, const std::string& folder, const std::string& fileName, FileAsker asker) {
    Model3* model = Model3_Get(id);
    if (!model) return -1;
    model->folder = folder;
    model->fileName = fileName;
    // An empty file name gives an empty path even when a folder is set, so that Model3_Load
    // refuses it by its own message instead of trying to open the folder.
    model->path = fileName.empty() ? std::string() : folder.empty() ? fileName : plat::PathJoin(folder, fileName);
    // The record's own copy: the loader formats nothing in storage the main thread shares.
    const std::string path = model->path;
    return Model3_Load(id, path, asker);
}

// A linear search of lower-case names: "Hero.MQO" yields "MQO" and matches "mqo". Null is not yet
// a refusal, since Model3_Load still tries zvp after it.
Model3Importer Model3_ImporterFor(const std::string& path) {
    static constexpr struct {
        const char* extension;
        Model3Importer read;
    } kImporters[] = {{"dxf", Dxf_Read}, {"lwo", Lwo_Read}, {"mqo", Mqo_Read},
                      {"mx", Mx_Read},   {"rok", Rok_Read}, {"x", X_Read}};
    const std::string ext = Lib_GetFileExtension(path);
    for (const auto& entry : kImporters)
        if (plat::EqualsIgnoreCase(ext, entry.extension)) return entry.read;
    return nullptr;
}

int Model3_Load(int id, const std::string& path, FileAsker asker) {
    // Only -1 asks for a new ID; other negative values are turned away by the next line.
    if (id == -1) id = Model3_Create();
    if (id < 0) return -1;
    if (path.empty()) {
        Lib_ShowMessage("ファイル名が指定されていません。");
        Model3_Release(id);
        return -1;
    }
    std::int32_t version = 0;
    {
        std::vector<std::uint8_t> header;
        int error = 0;
        // Also the common test that the file opens, made before a reader is chosen, so a missing
        // file is reported as such whatever its extension.
        if (!plat::ReadFileStart(path, 7, header, &error)) {
            Lib_ReportCannotOpen(path, Lib_OpenErrorReason(error), asker);
            Model3_Release(id);
            return -1;
        }
        // The version is bytes 3 to 6, copied because that offset is not aligned for a 32-bit
        // read. A file shorter than 7 bytes is not refused here; it goes on with version 0.
        if (header.size() == 7) std::memcpy(&version, header.data() + 3, 4);
    }
    bool read = false;
    if (const Model3Importer importer = Model3_ImporterFor(path))
        read = importer(id, path, asker);
    else if (plat::EqualsIgnoreCase(Lib_GetFileExtension(path), "zvp"))
        read = Model3_ReadZvp(id, version, path, asker);
    else
        Lib_ReportCannotOpen(path, "no reader for this extension", asker);
    // A refused file fails the load: the tail below is for a model a reader has filled.
    if (!read) {
        Model3_Release(id);
        return -1;
    }

    Model3* model = Model3_Get(id);
    Model3Gpu* gpu = Model3Gpu_Get(id);
    if (!model || !gpu) return -1;
    Model3_FinishLoad(*model, gpu->pose, ZV.editorHost != 0);
    // This ends Model3_WaitLoaded, so a step that changes the model belongs above it: below, the
    // main thread could already be using the record.
    model->loaded = 1;
    // The frame timer is the main thread's; a load on the loader thread leaves it alone.
    if (plat::IsMainThread()) Frame_ResetTimer();
    return id;
}

void Model3_FinishLoad(Model3& model, Model3Pose& pose, bool editorHost) {
    ComputeGroupBoxes(model);
    // Only switches the flag on; outside the editor it stays as the reader left it.
    if (editorHost) model.animate = 1;
    Model3_ComputeBindMatrices(model, pose);
    Model3_AutoBindBonesAfterRead(model);
}

bool Model3_ReadZvp(int id, std::int32_t version, const std::string& path, FileAsker asker) {
    (void)version;  // the reader checks the version itself, from the same bytes
    Model3* model = Model3_Get(id);
    if (!model) return false;
    std::string why;
    const ZvpStatus status = Model3_ReadZvpFile(*model, path, &why);
    if (status != ZvpStatus::Ok) {
        // The format's own boxes are shown whoever asked; the rest is the common refusal.
        if (Model3_ZvpMessageIsBox(status))
            Lib_ShowMessage(Model3_ZvpMessage(status, path));
        else
            Lib_ReportCannotOpen(path, why, asker);
        return Fail(id);
    }
    // Set after the read, so these values win over what the reader stored. The file name becomes
    // the full path here, replacing the bare name from Model3_LoadFromFolder.
    model->id = id;
    model->fileName = path;
    model->drawMode = 2;
    Model3_ComputeNormalsAfterRead(*model, ZV.editorHost != 0);
    for (int i = 0; i < model->textureCount && i < kModel3MaxTextures; ++i) {
        Model3Texture& t = model->textures[static_cast<std::size_t>(i)];
        if (t.used != 1) continue;
        // Folder "tex" and file "a.png" give "tex\a.png"; without a folder the file name stands
        // alone.
        t.path = t.folder.empty() ? t.fileName : t.folder + "\\" + t.fileName;
        Model3_LoadNamedTexture(id, i, t.path, path);
    }
    model->normalSkinning = 1;
    return true;
}

void Model3_LoadNamedTexture(int id, int n, const std::string& name, const std::string& modelPath) {
    // An absolute name, or one that climbs out, is looked up by its last component only.
    const std::string image = plat::FindNamedFile(name, plat::PathFolder(plat::NormalizeSlashes(modelPath)));
    // A missing texture does not fail the model: it is reported, and the empty path then makes
    // Model3_LoadTexture clear the slot.
    if (image.empty()) Lib_ReportLoadError(name, "", FileAsker::Program);
    Model3_LoadTexture(id, n, image);
}

void Model3_LoadTexture(int id, int n, const std::string& path) {
    if (n < 0 || n >= kModel3MaxTextures) return;
    Model3* model = Model3_Get(id);
    Model3Gpu* gpu = Model3Gpu_Get(id);
    if (!model || !gpu) return;
    const auto i = static_cast<std::size_t>(n);
    if (path.empty()) {
        // Nothing to open: the slot is emptied all the same, as a failed load empties it.
        if (gpu->textures[i] && Lib_Device()) Lib_Device()->DestroyTexture(gpu->textures[i]);
        gpu->textures[i] = {};
        gpu->imageInfo[i] = {};
    } else {
        ImageLoad(gpu->textures[i], "", path, gpu->imageInfo[i]);
    }
    // Both branches end here, so the recorded size follows the slot even when it was just emptied.
    model->textures[i].width = static_cast<std::int32_t>(gpu->imageInfo[i].width);
    model->textures[i].height = static_cast<std::int32_t>(gpu->imageInfo[i].height);
}
