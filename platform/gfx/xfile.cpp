/*
 * Reads a mesh file in its text, binary and compressed forms into one flat XMesh, and writes an
 * XMesh back in the binary form with 32-bit floats. ReadXFile checks the header, Inflate unpacks a
 * compressed body, Lexer gives the same tokens for either form, and ParseTop builds a tree of
 * XObject. Builder then walks that tree, applies the frames' matrices to the vertices and sorts
 * the triangles by material. A failing stage returns false, and the first reason recorded is the
 * one kept. The writer checks its whole input first and replaces the caller's buffer only on
 * success.
 */
#include "platform/gfx/xfile.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/base/path.h"
#include "platform/base/text.h"

namespace plat::gfx {
namespace {

// Error offsets add this back, since the lexer and parser count from the start of the body. For a
// compressed file they count in the inflated bytes.
constexpr std::size_t kHeaderBytes = 16;
// Deflate looks back at most 32768 bytes, so one whole previous block can serve as the dictionary
// of the next.
constexpr std::size_t kMaxBlock = 32768;
// Bounds the recursion of ParseObject, and so that of the later walks over the tree it builds.
constexpr int kMaxDepth = 64;

// ---- one data object of the file, whatever its template: its numbers and strings in order,
// the objects inside it, and references ("{ name }") among them.

struct XObject {
    std::string type;
    std::string name;
    std::size_t offset = 0;
    // For a reference, name is that of the target, and type, nums, strs and children stay empty.
    bool reference = false;
    // Numbers, strings and children go to separate lists, so how they were mixed in the file is
    // lost; readers rely on the order within one list. A double holds every DWORD and float
    // exactly.
    std::vector<double> nums;
    std::vector<std::string> strs;
    std::vector<XObject> children;
};

enum class Tok { End, Name, String, Number, Guid, OBrace, CBrace, Template, Other, Error };

// Gives the tokens of the text or the binary form alike; lists of the binary form come out one
// number at a time.
class Lexer {
public:
    // The bytes and the reason string are borrowed and must outlive the lexer.
    Lexer(const std::uint8_t* data, std::size_t size, bool binary, bool doubles, std::string* why)
        : d_(data), n_(size), binary_(binary), doubles_(doubles), why_(why) {}

    // After Number the value is in number, after Name or String in text; copy it before the next
    // call, which may overwrite it.
    Tok Next() {
        at_ = pos_;
        return binary_ ? NextBinary() : NextText();
    }
    // Peeks without taking.
    Tok Peek() {
        // All the state that Next changes is saved and put back, text included, because the caller
        // may still need the last name. An error met while peeking stays recorded, and the real
        // read meets it again.
        const std::size_t p = pos_, a = at_, l = listLeft_;
        const bool lf = listFloat_;
        const double num = number;
        std::string t = text;
        const Tok k = Next();
        pos_ = p;
        at_ = a;
        listLeft_ = l;
        listFloat_ = lf;
        number = num;
        text = std::move(t);
        return k;
    }
    std::size_t At() const { return at_; }
    std::size_t Left() const { return n_ - pos_; }

    // Keeps the first reason, which lies nearest the cause, and returns false so that callers can
    // fail in one statement.
    bool Fail(const std::string& what) {
        if (why_ && why_->empty()) *why_ = "offset " + std::to_string(at_ + kHeaderBytes) + ": " + what;
        return false;
    }

    double number = 0.0;
    std::string text;

private:
    Tok Error(const std::string& what) {
        Fail(what);
        return Tok::Error;
    }

    bool U16(std::uint16_t& v) {
        if (n_ - pos_ < 2) return false;
        v = static_cast<std::uint16_t>(d_[pos_] | d_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool U32(std::uint32_t& v) {
        if (n_ - pos_ < 4) return false;
        // Each byte is widened before its shift, since shifting a byte of 128 or more by 24 would
        // overflow an int.
        v = std::uint32_t(d_[pos_]) | std::uint32_t(d_[pos_ + 1]) << 8 | std::uint32_t(d_[pos_ + 2]) << 16 |
            std::uint32_t(d_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }

    // Values of an open list come first: they carry no token of their own, so reading a token in
    // their midst would take data for tokens.
    Tok NextBinary() {
        if (listLeft_ > 0) {
            --listLeft_;
            if (!listFloat_) {
                std::uint32_t v;
                U32(v);  // the list's length was checked against the bytes
                number = v;
            } else if (doubles_) {
                double v;
                std::memcpy(&v, d_ + pos_, 8);
                pos_ += 8;
                number = v;
            } else {
                float v;
                std::memcpy(&v, d_ + pos_, 4);
                pos_ += 4;
                number = v;
            }
            return Tok::Number;
        }
        if (pos_ == n_) return Tok::End;
        std::uint16_t token;
        if (!U16(token)) return Error("the file ends inside a token");
        std::uint32_t count;
        switch (token) {
        case 1:  // name
        case 2:  // string
            if (!U32(count)) return Error("the file ends inside a name");
            // Checked before the copy, so a false count neither reads past the body nor allocates
            // for it.
            if (count > n_ - pos_) return Error("a name of " + std::to_string(count) + " bytes passes the end");
            text.assign(reinterpret_cast<const char*>(d_ + pos_), count);
            pos_ += count;
            if (token == 1) return Tok::Name;
            // The string's terminator, a comma or semicolon: a token of its own (then the
            // body's separators skip it), or the same value widened to a DWORD.
            if (n_ - pos_ >= 4 && (d_[pos_] == 19 || d_[pos_] == 20) && d_[pos_ + 1] == 0 && d_[pos_ + 2] == 0 &&
                d_[pos_ + 3] == 0)
                pos_ += 4;
            // A 16-bit terminator is left for the next call. Two zero bytes after one would be
            // token 0, which the default case refuses, so taking all four bytes as the widened
            // form loses no valid token.
            return Tok::String;
        case 3:  // integer
            if (!U32(count)) return Error("the file ends inside an integer");
            number = count;
            return Tok::Number;
        case 5:  // GUID
            if (n_ - pos_ < 16) return Error("the file ends inside a GUID");
            pos_ += 16;
            return Tok::Guid;
        case 6:    // integer list
        case 7: {  // float list
            if (!U32(count)) return Error("the file ends inside a list");
            const std::size_t each = token == 6 ? 4 : doubles_ ? 8 : 4;
            // Divides rather than multiplies, so a huge count cannot overflow: 20 bytes left allow
            // 5 values of 4 bytes and refuse 6. This one check lets the list branch above read
            // without further tests.
            if (count > (n_ - pos_) / each)
                return Error("a list of " + std::to_string(count) + " values passes the end");
            listLeft_ = count;
            listFloat_ = token == 7;
            // An empty list gives nothing: the token after it, found without recursion, since a
            // file may hold any number of them in a row.
            return count > 0 ? NextBinary() : Tok::Other;
        }
        case 10:
            return Tok::OBrace;
        case 11:
            return Tok::CBrace;
        case 31:
            return Tok::Template;
        default:
            // Punctuation and the template's type words.
            if ((token >= 12 && token <= 20) || (token >= 40 && token <= 53)) return Tok::Other;
            return Error("unknown token " + std::to_string(token));
        }
    }

    static bool Digit(unsigned char c) { return c >= '0' && c <= '9'; }
    // Minus and dot belong to names, and so does any byte from 0x80 up, which lets names outside
    // ASCII through.
    static bool NameChar(unsigned char c) {
        return Digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-' || c == '.' ||
               c >= 0x80;
    }

    // Commas, semicolons and zero bytes count as blanks, so "1;2;3;;," is simply three numbers;
    // how values group follows from the counts in the data.
    Tok NextText() {
        for (;;) {
            while (pos_ < n_ && (d_[pos_] == ' ' || d_[pos_] == '\t' || d_[pos_] == '\r' || d_[pos_] == '\n' ||
                                 d_[pos_] == ',' || d_[pos_] == ';' || d_[pos_] == 0))
                ++pos_;
            if (pos_ < n_ && (d_[pos_] == '#' || (d_[pos_] == '/' && pos_ + 1 < n_ && d_[pos_ + 1] == '/'))) {
                while (pos_ < n_ && d_[pos_] != '\n') ++pos_;
                continue;
            }
            break;
        }
        at_ = pos_;
        if (pos_ == n_) return Tok::End;
        const unsigned char c = d_[pos_];
        if (c == '{') {
            ++pos_;
            return Tok::OBrace;
        }
        if (c == '}') {
            ++pos_;
            return Tok::CBrace;
        }
        if (c == '<') {
            const void* end = std::memchr(d_ + pos_, '>', n_ - pos_);
            if (!end) return Error("a GUID without its '>'");
            pos_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - d_) + 1;
            return Tok::Guid;
        }
        if (c == '"') {
            // There are no escapes: a backslash is an ordinary character and the next quote ends
            // the string.
            const void* end = std::memchr(d_ + pos_ + 1, '"', n_ - pos_ - 1);
            if (!end) return Error("a string without its closing quote");
            const std::size_t stop = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - d_);
            text.assign(reinterpret_cast<const char*>(d_ + pos_ + 1), stop - pos_ - 1);
            pos_ = stop + 1;
            return Tok::String;
        }
        if (Digit(c) || c == '-' || c == '+' || c == '.') {
            std::size_t p = pos_;
            if (c == '+') ++p;
            const char* first = reinterpret_cast<const char*>(d_ + p);
            const char* last = reinterpret_cast<const char*>(d_ + n_);
            const auto r = std::from_chars(first, last, number);
            // A number counts only if no name character follows: "12;" is 12, while "3ds_Box01"
            // stops at the d and falls through to the name branch.
            if (r.ec == std::errc() && (r.ptr == last || !NameChar(static_cast<unsigned char>(*r.ptr)))) {
                pos_ = static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(r.ptr) - d_);
                return Tok::Number;
            }
            if (r.ec == std::errc::result_out_of_range) return Error("a number out of range");
            if (c == '+') return Error("not a number");
            // Otherwise a name that begins like a number ("3ds_Box01").
        }
        if (NameChar(c)) {
            const std::size_t start = pos_;
            while (pos_ < n_ && NameChar(d_[pos_])) ++pos_;
            text.assign(reinterpret_cast<const char*>(d_ + start), pos_ - start);
            return text == "template" ? Tok::Template : Tok::Name;
        }
        // A lone unknown byte becomes one Other token, so the lexer still moves forward.
        ++pos_;
        return Tok::Other;
    }

    const std::uint8_t* d_;
    std::size_t n_;
    std::size_t pos_ = 0;
    std::size_t at_ = 0;
    bool binary_;
    bool doubles_;
    std::string* why_;
    std::uint32_t listLeft_ = 0;
    bool listFloat_ = false;
};

// ---- the object tree

bool SkipTemplate(Lexer& lx) {
    int depth = 0;
    for (;;) {
        const Tok t = lx.Next();
        if (t == Tok::Error) return false;
        if (t == Tok::End) return lx.Fail("the file ends inside a template");
        if (t == Tok::OBrace) ++depth;
        if (t == Tok::CBrace && --depth <= 0) return true;
    }
}

// After the type name: [name] '{' [GUID] body '}'.
bool ParseObject(Lexer& lx, XObject& obj, int depth) {
    // The caller has taken the type name and set type and offset. Top-level objects have depth 0,
    // so 64 levels below one are accepted and the next is refused.
    if (depth > kMaxDepth) return lx.Fail("objects nested deeper than " + std::to_string(kMaxDepth));
    Tok t = lx.Next();
    if (t == Tok::Name) {
        obj.name = lx.text;
        t = lx.Next();
    }
    if (t == Tok::Error) return false;
    if (t != Tok::OBrace) return lx.Fail(obj.type + ": '{' expected");
    if (lx.Peek() == Tok::Guid) lx.Next();
    for (;;) {
        t = lx.Next();
        switch (t) {
        case Tok::Number:
            obj.nums.push_back(lx.number);
            break;
        case Tok::String:
            obj.strs.push_back(lx.text);
            break;
        case Tok::Guid:
            break;
        case Tok::Name: {
            XObject child;
            child.type = lx.text;
            child.offset = lx.At() + kHeaderBytes;
            if (!ParseObject(lx, child, depth + 1)) return false;
            obj.children.push_back(std::move(child));
            break;
        }
        // A brace without a type name before it is a reference; its target is looked up only when
        // the mesh is built.
        case Tok::OBrace: {
            XObject ref;
            ref.reference = true;
            ref.offset = lx.At() + kHeaderBytes;
            if (lx.Next() != Tok::Name) return lx.Fail(obj.type + ": a reference without a name");
            ref.name = lx.text;
            if (lx.Peek() == Tok::Guid) lx.Next();
            if (lx.Next() != Tok::CBrace) return lx.Fail(obj.type + ": a reference without its '}'");
            obj.children.push_back(std::move(ref));
            break;
        }
        case Tok::CBrace:
            return true;
        case Tok::Other:
            break;  // the binary form's separators
        case Tok::Template:
            return lx.Fail(obj.type + ": a template inside an object");
        case Tok::End:
            return lx.Fail("the file ends inside " + obj.type);
        case Tok::Error:
            return false;
        }
    }
}

// The only place where the end of the data is a proper end. Stray values or braces here are
// refused.
bool ParseTop(Lexer& lx, std::vector<XObject>& top) {
    for (;;) {
        const Tok t = lx.Next();
        switch (t) {
        case Tok::End:
            return true;
        case Tok::Template:
            if (!SkipTemplate(lx)) return false;
            break;
        case Tok::Name: {
            XObject obj;
            obj.type = lx.text;
            obj.offset = lx.At() + kHeaderBytes;
            if (!ParseObject(lx, obj, 0)) return false;
            top.push_back(std::move(obj));
            break;
        }
        case Tok::Other:
            break;
        case Tok::Error:
            return false;
        default:
            return lx.Fail("data outside any object");
        }
    }
}

// ---- the mesh

struct Matrix {
    // Row by row, for points taken as row vectors: the translation is in m[12] to m[14]. Starts as
    // the identity.
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// The product applies a first, then b. Moves of 1 and 2 along x give m[12] = 3.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i * 4 + k] * b.m[k * 4 + j];
            r.m[i * 4 + j] = s;
        }
    return r;
}

// An exact comparison of bytes: a -0.0 makes it false, and the vertices then go through the
// multiplication.
bool IsIdentity(const Matrix& a) {
    static const Matrix id;
    return std::memcmp(a.m, id.m, sizeof a.m) == 0;
}

// Rounds to the nearest step and clamps to 0..255: 0.5 gives 127.5 and so 128.
std::uint8_t Channel(double c) {
    const double v = std::round(c * 255.0);
    if (!(v > 0.0)) return 0;  // NaN too
    return v >= 255.0 ? 255 : static_cast<std::uint8_t>(v);
}

// Argb(1, 0.5, 0, 1) is 0xFFFF8000; alpha comes last in the arguments but highest in the word.
std::uint32_t Argb(double r, double g, double b, double a) {
    return std::uint32_t(Channel(a)) << 24 | std::uint32_t(Channel(r)) << 16 | std::uint32_t(Channel(g)) << 8 |
           Channel(b);
}

// Past the float range is infinite rather than a conversion without a result.
float ToFloat(double d) {
    return d > FLT_MAX ? INFINITY : d < -FLT_MAX ? -INFINITY : static_cast<float>(d);
}

float BitsToFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Reads an object's numbers in order, refusing with the object and field named.
class Values {
public:
    // Borrows the object and moves one cursor forward through it; a second Values over the same
    // object starts again at its first number.
    Values(const XObject& obj, std::string* why) : o_(obj), why_(why) {}

    std::size_t Left() const { return o_.nums.size() - i_; }

    bool Fail(const std::string& what) const {
        if (why_ && why_->empty()) {
            std::string where = o_.type;
            if (!o_.name.empty()) where += " '" + o_.name + "'";
            *why_ = "offset " + std::to_string(o_.offset) + ", " + where + ": " + what;
        }
        return false;
    }
    bool Number(const char* field, double& v) {
        if (i_ >= o_.nums.size()) return Fail(std::string("the data ends before the ") + field);
        v = o_.nums[i_++];
        return true;
    }
    bool Float(const char* field, float& v) {
        double d;
        if (!Number(field, d)) return false;
        v = ToFloat(d);
        return true;
    }
    bool Vector(const char* field, XVec3& p) { return Float(field, p.x) && Float(field, p.y) && Float(field, p.z); }
    bool Dword(const char* field, std::uint32_t& v) {
        double d;
        if (!Number(field, d)) return false;
        // Text and binary numbers both arrive as doubles, so -1, 2.5 and NaN must be refused
        // before the cast, which has no defined result out of range.
        if (!(d >= 0.0 && d <= 4294967295.0) || d != std::floor(d))
            return Fail(std::string("the ") + field + " is not a DWORD");
        v = static_cast<std::uint32_t>(d);
        return true;
    }
    // A count of entries of `each` values, checked against the values left.
    bool Count(const char* field, std::size_t each, std::uint32_t& n) {
        if (!Dword(field, n)) return false;
        // Keeps a false count from sizing a table: with 10 values left and 3 per entry, 3 passes
        // and 4 is refused.
        if (n > Left() / each)
            return Fail(std::string("the ") + field + " " + std::to_string(n) + " passes the " +
                        std::to_string(Left()) + " values left");
        return true;
    }
    bool Index(const char* field, std::uint32_t table, std::uint32_t& v) {
        if (!Dword(field, v)) return false;
        if (v >= table)
            return Fail(std::string("the ") + field + " " + std::to_string(v) + " is past a table of " +
                        std::to_string(table));
        return true;
    }

private:
    const XObject& o_;
    std::string* why_;
    std::size_t i_ = 0;
};

// Walk comes first and Finish once after it, since Finish moves the mesh out. The tree given to
// Walk must not move or change meanwhile, because named_ points into it.
class Builder {
public:
    Builder(std::string* why) : why_(why) {}

    bool Walk(const std::vector<XObject>& top) {
        // The whole tree is searched for materials first, so a reference may come before the
        // material it names.
        for (const XObject& o : top) Collect(o);
        const Matrix id;
        for (const XObject& o : top) {
            if (o.reference) continue;
            if (o.type == "Frame" && !Frame(o, id, 0)) return false;
            if (o.type == "Mesh" && !Mesh(o, id)) return false;
        }
        return true;
    }

    bool Finish(XMesh& out) {
        // Triangles of a mesh without a material list: material 0 when the file has none at all,
        // else a white material of their own after the file's.
        bool unlisted = false;
        // kNoMaterial must be gone before the sort: adding 1 to it wraps to 0 and would spoil the
        // counts.
        for (const XTriangle& t : tris_) unlisted = unlisted || t.material == kNoMaterial;
        if (unlisted) {
            // With two materials in the file the added one is number 2. With none, the list stays
            // empty and the triangles carry 0, the same convention WriteXFile accepts.
            const auto own = static_cast<std::uint32_t>(mesh_.materials.size());
            if (own > 0) mesh_.materials.push_back(XMaterial{});
            for (XTriangle& t : tris_)
                if (t.material == kNoMaterial) t.material = own > 0 ? own : 0;
        }
        // Sorted by material, file order kept within one.
        std::uint32_t top = 0;
        for (const XTriangle& t : tris_) top = std::max(top, t.material + 1);
        // A counting sort: start[m + 1] first counts the triangles of m, then the loop turns the
        // counts into first positions. Materials 1, 0, 1 count as {0, 1, 2}, give the ranges {0,
        // 0, 1} and {1, 1, 2}, and leave {0, 1, 3}.
        std::vector<std::uint32_t> start(top + 1, 0);
        for (const XTriangle& t : tris_) ++start[t.material + 1];
        for (std::uint32_t m = 0; m < top; ++m) {
            // Here start[m] is already a position and start[m + 1] still a count, so the range
            // must be taken before the addition. A material without triangles gets none.
            if (start[m + 1] > 0) mesh_.ranges.push_back({m, start[m], start[m + 1]});
            start[m + 1] += start[m];
        }
        mesh_.triangles.resize(tris_.size());
        // start[m] now serves as the write position of m, moving on with each triangle placed.
        for (const XTriangle& t : tris_) mesh_.triangles[start[t.material]++] = t;
        out = std::move(mesh_);
        return true;
    }

private:
    static constexpr std::uint32_t kNoMaterial = 0xFFFFFFFFu;

    void Collect(const XObject& o) {
        if (o.reference) return;
        // Of several materials with one name the first in the file is kept, as emplace does not
        // overwrite.
        if (o.type == "Material" && !o.name.empty()) named_.emplace(o.name, &o);
        for (const XObject& c : o.children) Collect(c);
    }

    bool Frame(const XObject& o, const Matrix& parent, int depth) {
        Matrix local;
        // A pass of its own, so the matrix may stand after the meshes it moves. The first one
        // counts; without any, local stays the identity.
        for (const XObject& c : o.children) {
            if (c.reference || c.type != "FrameTransformMatrix") continue;
            Values v(c, why_);
            for (double& e : local.m)
                if (!v.Number("matrix", e)) return false;
            break;
        }
        // The frame's own matrix applies first, then those of the frames around it.
        const Matrix world = Multiply(local, parent);
        for (const XObject& c : o.children) {
            if (c.reference) continue;
            if (c.type == "Frame" && !Frame(c, world, depth + 1)) return false;
            if (c.type == "Mesh" && !Mesh(c, world)) return false;
        }
        return true;
    }

    bool Mesh(const XObject& o, const Matrix& world) {
        Values v(o, why_);
        // Vertices of every mesh go into the same arrays; base shifts this mesh's indices past
        // those already there.
        const std::size_t base = mesh_.positions.size();
        std::uint32_t nV, nF;
        if (!v.Count("vertex count", 3, nV)) return false;
        std::vector<XVec3> pos(nV);
        for (XVec3& p : pos)
            if (!v.Vector("vertex", p)) return false;
        if (!v.Count("face count", 1, nF)) return false;
        // One entry more than faces, so the size of face f is faceStart[f + 1] - faceStart[f]. A
        // triangle and a quad give {0, 3, 7}.
        std::vector<std::uint32_t> faceStart(nF + 1);
        std::vector<std::uint32_t> corners;
        for (std::uint32_t f = 0; f < nF; ++f) {
            std::uint32_t n;
            if (!v.Count("corner count", 1, n)) return false;
            faceStart[f] = static_cast<std::uint32_t>(corners.size());
            for (std::uint32_t k = 0; k < n; ++k) {
                std::uint32_t i;
                if (!v.Index("vertex index", nV, i)) return false;
                corners.push_back(i);
            }
        }
        faceStart[nF] = static_cast<std::uint32_t>(corners.size());

        std::vector<XVec3> nrm(nV);
        std::vector<XUv> uv(nV);
        std::vector<std::uint32_t> col(nV, 0);
        std::vector<std::uint32_t> faceMaterial(nF, kNoMaterial);
        // Children apply in file order, so where two give coordinates or colours for a vertex the
        // later one wins.
        for (const XObject& c : o.children) {
            if (c.reference) continue;
            bool ok = true;
            if (c.type == "MeshNormals")
                ok = Normals(c, faceStart, corners, nrm);
            else if (c.type == "MeshTextureCoords")
                ok = TextureCoords(c, uv);
            else if (c.type == "MeshVertexColors")
                ok = VertexColors(c, col);
            else if (c.type == "MeshMaterialList")
                ok = MaterialList(c, faceMaterial);
            else if (c.type == "FVFData")
                ok = FvfData(c, uv, col);
            else if (c.type == "DeclData")
                ok = DeclData(c, uv, col);
            if (!ok) return false;
        }

        // Without a transform the file's values are kept exactly, and normals are then not
        // normalised either.
        const bool move = !IsIdentity(world);
        for (std::uint32_t i = 0; i < nV; ++i) {
            XVec3 p = pos[i], n = nrm[i];
            if (move) {
                const double* m = world.m;
                p = {ToFloat(pos[i].x * m[0] + pos[i].y * m[4] + pos[i].z * m[8] + m[12]),
                     ToFloat(pos[i].x * m[1] + pos[i].y * m[5] + pos[i].z * m[9] + m[13]),
                     ToFloat(pos[i].x * m[2] + pos[i].y * m[6] + pos[i].z * m[10] + m[14])};
                // Normals take no translation, and are brought back to unit length because the
                // matrix may scale.
                const double nx = nrm[i].x * m[0] + nrm[i].y * m[4] + nrm[i].z * m[8];
                const double ny = nrm[i].x * m[1] + nrm[i].y * m[5] + nrm[i].z * m[9];
                const double nz = nrm[i].x * m[2] + nrm[i].y * m[6] + nrm[i].z * m[10];
                const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
                // A zero normal has no direction to keep, so it stays as read and the division by
                // zero is avoided.
                if (len > 0) n = {ToFloat(nx / len), ToFloat(ny / len), ToFloat(nz / len)};
            }
            mesh_.positions.push_back(p);
            mesh_.normals.push_back(n);
        }
        mesh_.uvs.insert(mesh_.uvs.end(), uv.begin(), uv.end());
        mesh_.colours.insert(mesh_.colours.end(), col.begin(), col.end());
        const auto b = static_cast<std::uint32_t>(base);
        for (std::uint32_t f = 0; f < nF; ++f) {
            const std::uint32_t s = faceStart[f], n = faceStart[f + 1] - s;
            // Splits a face into a fan from its first corner: corners 0, 1, 2, 3 give 0 1 2 and 0
            // 2 3. Faces of fewer than three corners give nothing; writing t + 2 < n avoids the
            // wrap of n - 2.
            for (std::uint32_t t = 0; t + 2 < n; ++t)
                tris_.push_back({{corners[s] + b, corners[s + t + 1] + b, corners[s + t + 2] + b}, faceMaterial[f]});
        }
        return true;
    }

    // Normals have an index list of their own, matched to the mesh's corner by corner, so face and
    // corner counts must agree. The result is one normal per vertex; where corners sharing a
    // vertex name different ones, the last read stays.
    bool Normals(const XObject& c, const std::vector<std::uint32_t>& faceStart,
                 const std::vector<std::uint32_t>& corners, std::vector<XVec3>& nrm) {
        Values v(c, why_);
        std::uint32_t nN, nF;
        if (!v.Count("normal count", 3, nN)) return false;
        std::vector<XVec3> table(nN);
        for (XVec3& p : table)
            if (!v.Vector("normal", p)) return false;
        if (!v.Count("face count", 1, nF)) return false;
        if (nF != faceStart.size() - 1)
            return v.Fail(std::to_string(nF) + " faces for a mesh of " + std::to_string(faceStart.size() - 1));
        for (std::uint32_t f = 0; f < nF; ++f) {
            std::uint32_t n;
            if (!v.Count("corner count", 1, n)) return false;
            if (n != faceStart[f + 1] - faceStart[f])
                return v.Fail("face " + std::to_string(f) + " has " + std::to_string(n) + " corners, the mesh's " +
                              std::to_string(faceStart[f + 1] - faceStart[f]));
            for (std::uint32_t k = 0; k < n; ++k) {
                std::uint32_t i;
                if (!v.Index("normal index", nN, i)) return false;
                nrm[corners[faceStart[f] + k]] = table[i];
            }
        }
        return true;
    }

    bool TextureCoords(const XObject& c, std::vector<XUv>& uv) {
        Values v(c, why_);
        std::uint32_t n;
        if (!v.Count("coordinate count", 2, n)) return false;
        // Entries past the last vertex are read and dropped; vertices past the last entry keep
        // what they had.
        for (std::uint32_t i = 0; i < n; ++i) {
            XUv t;
            if (!v.Float("u", t.u) || !v.Float("v", t.v)) return false;
            if (i < uv.size()) uv[i] = t;
        }
        return true;
    }

    bool VertexColors(const XObject& c, std::vector<std::uint32_t>& col) {
        Values v(c, why_);
        std::uint32_t n;
        // Five values per entry: the vertex index and four components. Vertices not named keep
        // their colour.
        if (!v.Count("colour count", 5, n)) return false;
        for (std::uint32_t k = 0; k < n; ++k) {
            std::uint32_t i;
            double r, g, b, a;
            if (!v.Index("vertex index", static_cast<std::uint32_t>(col.size()), i) || !v.Number("red", r) ||
                !v.Number("green", g) || !v.Number("blue", b) || !v.Number("alpha", a))
                return false;
            col[i] = Argb(r, g, b, a);
        }
        return true;
    }

    bool Material(const XObject& m, XMaterial& out) {
        Values v(m, why_);
        // The numbers come in the order diffuse, power, specular, emissive, the same that
        // WriteXFile puts out.
        for (float& d : out.diffuse)
            if (!v.Float("diffuse", d)) return false;
        if (!v.Float("power", out.power)) return false;
        for (float& s : out.specular)
            if (!v.Float("specular", s)) return false;
        for (float& e : out.emissive)
            if (!v.Float("emissive", e)) return false;
        for (const XObject& c : m.children) {
            // Some exporters spell the template "TextureFileName".
            if (c.reference || !plat::EqualsIgnoreCase(c.type, "TextureFilename")) continue;
            if (c.strs.empty()) return Values(c, why_).Fail("no file name");
            out.textureFile = plat::DecodeTextFile(c.strs[0]);
            break;
        }
        return true;
    }

    bool MaterialList(const XObject& c, std::vector<std::uint32_t>& faceMaterial) {
        Values v(c, why_);
        std::uint32_t nM, nI;
        // The materials are child objects rather than numbers, so nM cannot be checked against the
        // values left; the test after the loop compares it with those found.
        if (!v.Dword("material count", nM) || !v.Count("face index count", 1, nI)) return false;
        std::vector<std::uint32_t> list(nI);
        for (std::uint32_t& m : list)
            if (!v.Index("material index", nM, m)) return false;
        std::vector<XMaterial> mats;
        for (const XObject& m : c.children) {
            if (mats.size() == nM) break;
            const XObject* src = &m;
            if (m.reference) {
                const auto it = named_.find(m.name);
                if (it == named_.end()) return v.Fail("no material named '" + m.name + "'");
                src = it->second;
            } else if (m.type != "Material") {
                continue;
            }
            XMaterial mat;
            if (!Material(*src, mat)) return false;
            mats.push_back(std::move(mat));
        }
        if (mats.size() < nM)
            return v.Fail(std::to_string(nM) + " materials counted, " + std::to_string(mats.size()) + " given");
        // Taken before this list's materials are appended, so it is the place of the first of them
        // in the joint list.
        const auto first = static_cast<std::uint32_t>(mesh_.materials.size());
        for (std::size_t f = 0; f < faceMaterial.size(); ++f) {
            if (nM == 0) break;
            // Faces past the end of the list repeat its last entry: with first 3 and the list {2},
            // every face gets 5. An empty list gives the first material. With no materials at all
            // the faces keep kNoMaterial for Finish to settle.
            faceMaterial[f] = first + (f < nI ? list[f] : nI > 0 ? list[nI - 1] : 0);
        }
        mesh_.materials.insert(mesh_.materials.end(), mats.begin(), mats.end());
        return true;
    }

    // The per-vertex data beside position and normal: point size, diffuse, specular, texture sets.
    bool FvfData(const XObject& c, std::vector<XUv>& uv, std::vector<std::uint32_t>& col) {
        Values v(c, why_);
        std::uint32_t fvf, nD;
        if (!v.Dword("FVF", fvf) || !v.Count("DWORD count", 1, nD)) return false;
        // Stride and offsets count DWORDs. An FVF of 0x140 gives the diffuse colour at 0, one set
        // of two floats at 1 and a stride of 3.
        std::uint32_t stride = 0, diffuseAt = 0, uvAt = 0;
        bool diffuse = false, texture = false;
        if (fvf & 0x20) stride += 1;  // point size
        if (fvf & 0x40) {
            diffuse = true;
            diffuseAt = stride++;
        }
        if (fvf & 0x80) stride += 1;  // specular
        const std::uint32_t sets = (fvf >> 8) & 0xF;
        if (sets > 8) return v.Fail("the FVF names " + std::to_string(sets) + " texture sets");
        for (std::uint32_t s = 0; s < sets; ++s) {
            static const std::uint32_t kSize[4] = {2, 3, 4, 1};
            const std::uint32_t size = kSize[(fvf >> (16 + 2 * s)) & 3];
            // Only set 0 is used, and one of a single float has no v to read.
            if (s == 0 && size >= 2) {
                texture = true;
                uvAt = stride;
            }
            stride += size;
        }
        return PerVertex(v, nD, stride, diffuse, diffuseAt, false, texture, uvAt, uv, col);
    }

    bool DeclData(const XObject& c, std::vector<XUv>& uv, std::vector<std::uint32_t>& col) {
        Values v(c, why_);
        std::uint32_t nE;
        if (!v.Count("element count", 4, nE)) return false;
        // DWORDs of each declaration type.
        static const std::uint32_t kDwords[17] = {1, 2, 3, 4, 1, 1, 1, 2, 1, 1, 2, 1, 2, 1, 1, 1, 2};
        std::uint32_t stride = 0, colourAt = 0, uvAt = 0;
        bool colour = false, colourFloats = false, texture = false;
        // Elements lie packed in the order listed, so each offset is the sum of the sizes before
        // it: type 2 followed by type 1 with usage 5 puts the coordinates at 3 and makes a stride
        // of 5.
        for (std::uint32_t e = 0; e < nE; ++e) {
            std::uint32_t type, method, usage, index;
            if (!v.Dword("element type", type) || !v.Dword("element method", method) ||
                !v.Dword("element usage", usage) || !v.Dword("element usage index", index))
                return false;
            // Must precede the lookup in kDwords, which has entries for 0 to 16.
            if (type > 16)
                return v.Fail("element " + std::to_string(e) + " has the unknown type " + std::to_string(type));
            if (usage == 5 && index == 0 && (type == 1 || type == 2 || type == 3) && !texture) {
                texture = true;
                uvAt = stride;
            }
            // Colour comes either as four floats (type 3) or as one packed word (type 4).
            if (usage == 10 && index == 0 && (type == 4 || type == 3) && !colour) {
                colour = true;
                colourFloats = type == 3;
                colourAt = stride;
            }
            stride += kDwords[type];
        }
        std::uint32_t nD;
        if (!v.Count("DWORD count", 1, nD)) return false;
        return PerVertex(v, nD, stride, colour, colourAt, colourFloats, texture, uvAt, uv, col);
    }

    bool PerVertex(Values& v, std::uint32_t nD, std::uint32_t stride, bool colour, std::uint32_t colourAt,
                   bool colourFloats, bool texture, std::uint32_t uvAt, std::vector<XUv>& uv,
                   std::vector<std::uint32_t>& col) {
        // In 64 bits, since the product could wrap in 32. The exact match is what keeps the row
        // reads below inside data.
        const std::uint64_t want = std::uint64_t(stride) * uv.size();
        if (nD != want)
            return v.Fail(std::to_string(nD) + " DWORDs for " + std::to_string(uv.size()) + " vertices of " +
                          std::to_string(stride));
        std::vector<std::uint32_t> data(nD);
        for (std::uint32_t& d : data)
            if (!v.Dword("data", d)) return false;
        for (std::size_t i = 0; i < uv.size(); ++i) {
            const std::uint32_t* row = data.data() + i * stride;
            if (texture) uv[i] = {BitsToFloat(row[uvAt]), BitsToFloat(row[uvAt + 1])};
            if (colour && colourFloats) {
                col[i] = Argb(BitsToFloat(row[colourAt]), BitsToFloat(row[colourAt + 1]),
                              BitsToFloat(row[colourAt + 2]), BitsToFloat(row[colourAt + 3]));
            } else if (colour) {
                // A packed colour is already in the 0xAARRGGBB order that Argb makes.
                col[i] = row[colourAt];
            }
        }
        return true;
    }

    std::string* why_;
    XMesh mesh_;
    std::vector<XTriangle> tris_;
    std::unordered_map<std::string, const XObject*> named_;
};

bool Refuse(std::string* why, const std::string& what) {
    if (why && why->empty()) *why = what;
    return false;
}

// The compressed forms: blocks of a uint16 inflated size, a uint16 size counting the "CK" that
// follows, and a raw deflate stream whose dictionary is the previous block's output.
bool Inflate(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out, std::string* why) {
    if (size < 4) return Refuse(why, "offset 16: the file ends inside the inflated size");
    const std::uint32_t stated = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
                                 std::uint32_t(data[3]) << 24;
    std::size_t pos = 4;
    std::size_t prev = 0, prevSize = 0;
    while (pos < size) {
        const std::string at = "offset " + std::to_string(pos + kHeaderBytes) + ", block: ";
        if (size - pos < 4) return Refuse(why, at + "the file ends inside its sizes");
        const std::size_t inflated = data[pos] | data[pos + 1] << 8;
        const std::size_t packed = data[pos + 2] | data[pos + 3] << 8;
        pos += 4;
        if (inflated > kMaxBlock) return Refuse(why, at + "inflated size " + std::to_string(inflated) + " past 32768");
        // The size counts the two signature bytes, so anything under 2 cannot be right.
        if (packed < 2 || packed > size - pos)
            return Refuse(why, at + "compressed size " + std::to_string(packed) + " passes the " +
                                   std::to_string(size - pos) + " bytes left");
        if (data[pos] != 'C' || data[pos + 1] != 'K') return Refuse(why, at + "no \"CK\" signature");
        // Tested before out grows, so the stated size caps the output. The limit has the 16 header
        // bytes added on top.
        if (out.size() + inflated > std::size_t(stated) + kHeaderBytes)
            return Refuse(why, at + "inflates past the stated size " + std::to_string(stated));
        z_stream z{};
        // Negative window bits tell zlib that the stream is raw deflate, without header or
        // checksum.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Refuse(why, at + "zlib cannot start");
        // The previous output is remembered as an index, since out may move when it grows. zlib
        // copies the dictionary, so the resize below does not hurt it.
        if (prevSize > 0 && inflateSetDictionary(&z, out.data() + prev, static_cast<uInt>(prevSize)) != Z_OK) {
            inflateEnd(&z);
            return Refuse(why, at + "zlib refuses the dictionary");
        }
        const std::size_t start = out.size();
        out.resize(start + inflated + 1);  // one byte more shows a stream that inflates past its size
        z.next_in = const_cast<Bytef*>(data + pos + 2);
        z.avail_in = static_cast<uInt>(packed - 2);
        z.next_out = out.data() + start;
        z.avail_out = static_cast<uInt>(inflated + 1);
        const int r = inflate(&z, Z_FINISH);
        const std::size_t got = z.total_out;
        inflateEnd(&z);
        // Comes before the test of r: an overlong stream may also fail to reach its end and would
        // otherwise be called broken.
        if (got > inflated) return Refuse(why, at + "inflates past its size " + std::to_string(inflated));
        if (r != Z_STREAM_END) return Refuse(why, at + "a broken deflate stream");
        if (got != inflated)
            return Refuse(why, at + "inflates to " + std::to_string(got) + " bytes, not " + std::to_string(inflated));
        // Drops the spare byte, or the next block would start one byte too far.
        out.resize(start + inflated);
        prev = start;
        prevSize = inflated;
        pos += packed;
    }
    return true;
}

}  // namespace

// Data that does not start with the magic returns WrongMagic and leaves why alone; other failures
// return Broken with a reason. out changes only on Ok.
XStatus ReadXFile(const std::uint8_t* data, std::size_t size, XMesh& out, std::string* why) {
    if (size < 4 || std::memcmp(data, "xof ", 4) != 0) return XStatus::WrongMagic;
    if (size < kHeaderBytes) return Refuse(why, "offset 4: the file ends inside the header"), XStatus::Broken;
    for (int i = 4; i < 8; ++i)
        if (data[i] < '0' || data[i] > '9')
            return Refuse(why, "offset 4: the version is not four digits"), XStatus::Broken;
    const std::string format(reinterpret_cast<const char*>(data + 8), 4);
    const std::string floats(reinterpret_cast<const char*>(data + 12), 4);
    if (format != "txt " && format != "bin " && format != "tzip" && format != "bzip")
        return Refuse(why, "offset 8: unknown format \"" + format + "\""), XStatus::Broken;
    if (floats != "0032" && floats != "0064")
        return Refuse(why, "offset 12: unknown float size \"" + floats + "\""), XStatus::Broken;
    const bool binary = format == "bin " || format == "bzip";
    const bool doubles = floats == "0064";

    // Declared out here because the lexer reads from it until parsing ends.
    std::vector<std::uint8_t> inflated;
    const std::uint8_t* body = data + kHeaderBytes;
    std::size_t bodySize = size - kHeaderBytes;
    if (format == "tzip" || format == "bzip") {
        if (!Inflate(body, bodySize, inflated, why)) return XStatus::Broken;
        body = inflated.data();
        bodySize = inflated.size();
    }
    // Shared by lexer and builder and starting empty, so the first failure fills it whatever the
    // caller passed as why.
    std::string reason;
    Lexer lx(body, bodySize, binary, doubles, &reason);
    std::vector<XObject> top;
    Builder build(&reason);
    XMesh mesh;
    if (!ParseTop(lx, top) || !build.Walk(top) || !build.Finish(mesh)) {
        if (why && why->empty()) *why = reason;
        return XStatus::Broken;
    }
    out = std::move(mesh);
    return XStatus::Ok;
}

// ---- the writer

namespace {

// Appends tokens that NextBinary reads back, low byte first whatever the host.
struct BinWriter {
    std::vector<std::uint8_t>& out;

    void U16(std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void F32(float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    void Name(const std::string& s) {
        U16(1);
        U32(static_cast<std::uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    void String(const std::string& s) {
        U16(2);
        U32(static_cast<std::uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        U16(20);  // the semicolon token that ends it, as the other readers expect it
    }
    // Writes the type name and the open brace, with no object name or GUID; each Open needs its
    // Close.
    void Open(const std::string& type) {
        Name(type);
        U16(10);
    }
    void Close() { U16(11); }
    // A list for values written in place. The lexer hands out numbers one by one, so cutting them
    // into several lists changes nothing for the reader.
    void Ints(std::initializer_list<std::uint32_t> v) {
        U16(6);
        U32(static_cast<std::uint32_t>(v.size()));
        for (std::uint32_t x : v) U32(x);
    }
    void IntList(const std::vector<std::uint32_t>& v) {
        U16(6);
        U32(static_cast<std::uint32_t>(v.size()));
        for (std::uint32_t x : v) U32(x);
    }
    void FloatList(const std::vector<float>& v) {
        U16(7);
        U32(static_cast<std::uint32_t>(v.size()));
        for (float x : v) F32(x);
    }
};

}  // namespace

bool WriteXFile(const XMesh& mesh, std::vector<std::uint8_t>& out) {
    const std::size_t nV = mesh.positions.size();
    if (mesh.normals.size() != nV || mesh.uvs.size() != nV || mesh.colours.size() != nV) return false;
    // Each triangle becomes four integers, and 4 x 0x3FFFFFFF is 0xFFFFFFFC, so the length of the
    // face list still fits its 32-bit count.
    if (nV > 0xFFFFFFFFu || mesh.triangles.size() > 0x3FFFFFFFu) return false;
    for (const XTriangle& t : mesh.triangles) {
        if (t.v[0] >= nV || t.v[1] >= nV || t.v[2] >= nV) return false;
        // Without materials the only number allowed is 0, as Finish leaves it.
        if (mesh.materials.empty() ? t.material != 0 : t.material >= mesh.materials.size()) return false;
    }
    const char header[] = "xof 0303bin 0032";
    std::vector<std::uint8_t> bytes(header, header + kHeaderBytes);
    BinWriter w{bytes};
    const auto v32 = static_cast<std::uint32_t>(nV);
    const auto f32 = static_cast<std::uint32_t>(mesh.triangles.size());

    std::vector<float> floats;
    std::vector<std::uint32_t> faces;
    faces.reserve(mesh.triangles.size() * 4);
    // A face is its corner count and three indices, such as 3, 0, 1, 2. The list serves the
    // normals too, since normal i belongs to vertex i.
    for (const XTriangle& t : mesh.triangles) faces.insert(faces.end(), {3u, t.v[0], t.v[1], t.v[2]});

    w.Open("Mesh");
    w.Ints({v32});
    floats.reserve(nV * 3);
    for (const XVec3& p : mesh.positions) floats.insert(floats.end(), {p.x, p.y, p.z});
    w.FloatList(floats);
    w.Ints({f32});
    w.IntList(faces);

    w.Open("MeshNormals");
    w.Ints({v32});
    floats.clear();
    for (const XVec3& n : mesh.normals) floats.insert(floats.end(), {n.x, n.y, n.z});
    w.FloatList(floats);
    w.Ints({f32});
    w.IntList(faces);
    w.Close();

    w.Open("MeshTextureCoords");
    w.Ints({v32});
    floats.clear();
    for (const XUv& t : mesh.uvs) floats.insert(floats.end(), {t.u, t.v});
    w.FloatList(floats);
    w.Close();

    w.Open("MeshVertexColors");
    w.Ints({v32});
    for (std::uint32_t i = 0; i < v32; ++i) {
        const std::uint32_t c = mesh.colours[i];
        w.Ints({i});
        // Dividing by 255 is undone by the rounding in Channel: 128 becomes about 0.50196 and
        // reads back as 128.
        w.FloatList({((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, (c >> 24) / 255.0f});
    }
    w.Close();

    if (!mesh.materials.empty()) {
        w.Open("MeshMaterialList");
        w.Ints({static_cast<std::uint32_t>(mesh.materials.size())});
        w.Ints({f32});
        std::vector<std::uint32_t> list;
        list.reserve(mesh.triangles.size());
        for (const XTriangle& t : mesh.triangles) list.push_back(t.material);
        w.IntList(list);
        for (const XMaterial& m : mesh.materials) {
            w.Open("Material");
            w.FloatList({m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3], m.power, m.specular[0], m.specular[1],
                         m.specular[2], m.emissive[0], m.emissive[1], m.emissive[2]});
            if (!m.textureFile.empty()) {
                std::string name = plat::ToCp932(m.textureFile);
                // Works on single bytes after the conversion, because '/' is never the second byte
                // of a character in code page 932.
                for (char& ch : name)
                    if (ch == '/') ch = '\\';
                w.Open("TextureFilename");
                w.String(name);
                w.Close();
            }
            w.Close();
        }
        w.Close();
    }
    w.Close();
    // Only now is the caller's buffer replaced; a refusal above leaves it as it was.
    out = std::move(bytes);
    return true;
}

}  // namespace plat::gfx
