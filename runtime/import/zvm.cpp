// The file is small, so a read decodes it whole into a table of its own first and changes the
// model only once every count, length and name has passed.
#include "runtime/import/zvm.h"

#include "platform/base/file.h"
#include "platform/base/text.h"
#include "runtime/model3/model3_bytes.h"
#include "runtime/model3/model3_sanitize.h"

#include <cstring>
#include <string>

namespace {

// One motion as the file gives it, held apart from Model3Motion because the file has no keys, loop
// flag or next motion to set.
struct MotionEntry {
    std::string name;
    std::int32_t frameCount = 0;
};

// The vector lengths stand for the file's motion and sound counts. Names in it are already UTF-8,
// so Motion3_ReadBytes can move them straight into the model.
struct ZvmTable {
    std::int32_t reserved[3] = {};
    std::vector<MotionEntry> motions;
    std::vector<std::string> sounds;
};

// The limit counts CP932 bytes, so it is checked before the conversion; the UTF-8 result may be
// longer than 255 bytes. On failure `utf8` keeps its old value.
bool ReadText(Model3FieldReader& r, std::string& utf8) {
    std::string bytes;
    if (!r.CheckedName(bytes, kModel3NameBytes)) return false;
    utf8 = plat::FromCp932(bytes);
    return true;
}

// Reads the fields in exactly the order Motion3_WriteBytes emits them and stops at the first
// failure. `t` may then be half filled, so the caller must drop it. Each r.At names the field
// about to be read and has to come before that read.
bool ReadTable(Model3FieldReader& r, ZvmTable& t) {
    std::int32_t firstFrames, n;
    r.At("first frame count");
    if (!r.I32(firstFrames)) return false;  // entry 0 sets motion 0's frame count again
    r.At("reserved words");
    for (std::int32_t& w : t.reserved) {
        if (!r.I32(w)) return false;
    }
    r.At("motion count");
    if (!r.I32(n)) return false;
    if (n < 1 || n > kModel3MaxMotions) return r.OutOfRange(n, 1, kModel3MaxMotions);
    // Runs before the resize, so a short file cannot cause a large allocation: 1000 motions need
    // at least 12000 bytes left. The range check must come first, because a negative n would turn
    // into a huge unsigned product.
    if (12ull * n > r.Left()) return r.Refuse(std::to_string(n) + " motions do not fit the bytes that follow");
    t.motions.resize(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < t.motions.size(); ++i) {
        MotionEntry& e = t.motions[i];
        // Read only to step over the word; the writer puts 1 there.
        std::int32_t used;
        r.At("motion", static_cast<int>(i));
        if (!(r.I32(used) && ReadText(r, e.name) && r.I32(e.frameCount))) return false;
    }
    std::int32_t m;
    r.At("sound count");
    if (!r.I32(m)) return false;
    // The upper limit is also the length of model.soundNames, which keeps the later copy inside
    // that array. Zero sounds is accepted, unlike zero motions.
    if (m < 0 || m > kModel3MaxSounds) return r.OutOfRange(m, 0, kModel3MaxSounds);
    t.sounds.resize(static_cast<std::size_t>(m));
    for (std::size_t i = 0; i < t.sounds.size(); ++i) {
        // Kept as the file spells it; the load looks it up below the file's folder.
        r.At("sound name", static_cast<int>(i));
        if (!ReadText(r, t.sounds[i])) return false;
    }
    return true;
}

}  // namespace

// The size test comes before memcmp, so an empty image is WrongMagic and its data pointer is never
// read. Magic and version are settled before the table is decoded, and those refusals leave `why`
// empty.
ZvmStatus Motion3_ReadBytes(Model3& model, const std::uint8_t* data, std::size_t size, std::string* why) {
    if (why) why->clear();
    if (size < 3 || std::memcmp(data, "ZVM", 3) != 0) return ZvmStatus::WrongMagic;
    Model3FieldReader r;
    // Reading starts right behind the magic: the version is bytes 3 to 6, the first frame count 7
    // to 10, the reserved words 11 to 22 and the motion count 23 to 26.
    r.data = data, r.size = size, r.pos = 3, r.why = why;
    r.At("version");
    std::int32_t version;
    if (!r.I32(version)) {
        r.Refuse();
        return ZvmStatus::Broken;
    }
    // Only an exact match goes on: 2002039 is TooOld and 2002041 is TooNew.
    if (version < kMotion3Version) return ZvmStatus::TooOld;
    if (version > kMotion3Version) return ZvmStatus::TooNew;
    ZvmTable table;
    if (!ReadTable(r, table)) {
        r.Refuse();
        return ZvmStatus::Broken;
    }

    // No refusal is possible from here on, which is what lets the model be changed in place.
    for (int i = 0; i < 3; ++i) model.reserved[i] = table.reserved[i];
    // Must precede the loop that indexes model.motions. The result can be ignored because
    // ReadTable has ensured at least one motion.
    Model3_ResizeMotions(model, static_cast<int>(table.motions.size()));
    for (std::size_t i = 0; i < table.motions.size(); ++i) {
        model.motions[i].name = std::move(table.motions[i].name);
        model.motions[i].frameCount = table.motions[i].frameCount;
    }
    // Slots past the new count keep their old strings: going from 5 sounds to 2 leaves slots 2 to
    // 4 filled but outside the count.
    model.soundCount = static_cast<std::int32_t>(table.sounds.size());
    for (std::size_t i = 0; i < table.sounds.size(); ++i) model.soundNames[i] = std::move(table.sounds[i]);
    // Comes last because it needs the final list length: after a cut from 5 motions to 2, a
    // current motion of 4 points past the end.
    Model3_Sanitize(model);
    return ZvmStatus::Ok;
}

ZvmStatus Motion3_ReadFile(Model3& model, const std::string& path, std::string* why) {
    if (path.empty()) return ZvmStatus::NoName;
    std::vector<std::uint8_t> bytes;
    int error = 0;
    if (!plat::ReadWholeFile(path, bytes, &error)) {
        if (why) *why = plat::ErrorText(error);
        return ZvmStatus::CannotOpen;
    }
    return Motion3_ReadBytes(model, bytes.data(), bytes.size(), why);
}

std::string Motion3_Message(ZvmStatus status, std::string_view path) {
    const char* format = nullptr;
    switch (status) {
    case ZvmStatus::Ok:
        return {};
    case ZvmStatus::NoName:
        return "ファイル名が指定されていません。";
    case ZvmStatus::WrongMagic:
        format = "%s は、ZVM形式ではありません。";
        break;
    case ZvmStatus::TooOld:
        format = "ZVM形式のバージョンが古いので\n読み込むことができません。\n\n%s";
        break;
    case ZvmStatus::TooNew:
        format = "ZVM形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s";
        break;
    case ZvmStatus::CannotOpen:
    case ZvmStatus::Broken:
        format = "%s を開くことができませんでした。";
        break;
    }
    std::string text = format;  // the path fills "%s"; it is never a format itself
    // Every format that gets here must contain "%s"; without it find gives npos and replace
    // throws.
    text.replace(text.find("%s"), 2, path);
    return text;
}

// Works by exclusion, so a status added to the enum goes to a box unless it is named here.
bool Motion3_MessageIsBox(ZvmStatus status) {
    return status != ZvmStatus::Ok && status != ZvmStatus::CannotOpen && status != ZvmStatus::Broken;
}

// Applies the same count limits as ReadTable, and builds the image in a local buffer so that `out`
// changes only on success.
bool Motion3_WriteBytes(const Model3& model, std::vector<std::uint8_t>& out) {
    const std::size_t n = model.motions.size();
    if (n < 1 || n > static_cast<std::size_t>(kModel3MaxMotions)) return false;
    if (model.soundCount < 0 || model.soundCount > kModel3MaxSounds) return false;
    std::vector<std::uint8_t> bytes;
    Model3ByteWriter w{bytes};
    w.Bytes("ZVM", 3);
    w.I32(kMotion3Version);
    // Motion 0's frame count is written twice, here and in its own entry; the reader uses the one
    // in the entry.
    w.I32(model.motions[0].frameCount);
    for (std::int32_t word : model.reserved) w.I32(word);
    w.I32(static_cast<std::int32_t>(n));
    for (const Model3Motion& motion : model.motions) {
        w.I32(1);
        w.Name(plat::FitCp932(motion.name, kModel3NameBytes));
        w.I32(motion.frameCount);
    }
    w.I32(model.soundCount);
    for (std::int32_t i = 0; i < model.soundCount; ++i) {
        w.Name(plat::FitCp932(model.soundNames[i], kModel3NameBytes));  // as the file spelt it
    }
    out = std::move(bytes);
    return true;
}

// The image is built before the file is opened, so a model that cannot be written never touches
// the disk.
bool Motion3_Write(const Model3& model, const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!Motion3_WriteBytes(model, bytes)) return false;
    plat::AtomicFile file;
    return file.Open(path) && file.Write(bytes.data(), bytes.size()) && file.Commit();
}
