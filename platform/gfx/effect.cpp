// Effects: our own effect file format, its compiler to GL shaders, and the effect API.
//
// The format (UTF-8 text). Lines starting with "@" open a section; other lines belong to the open
// section (GLSL for code sections; outside code, only blank lines and "//" comments are allowed):
//   @effect 1                              first line: the format version (only 1 is known)
//   @param float g_fTime = 0               float, bool, float4, matrix, matrix[N], texture
//   @param texture Tex1 point clamp        sampler words: point|linear, wrap|clamp|mirror,
//                                          mipnone|mippoint|miplinear (default linear wrap miplinear)
//   @technique Name
//   @pass P0 vertex=VS fragment=FS         either stage may be left out: it stays as bound before
//   @common                                GLSL shared by every code block
//   @vertex VS / @fragment FS              GLSL of one stage; it defines main()
// Parameters are declared as uniforms with their own names in every block. Vertex code reads the
// device's attributes (a_position ...) and writes gl_Position in the device's clip space (z from
// 0 to w, y up; the compiler adds the conversion to GL); fragment code writes o_color. Matrices
// multiply as `M * v` for the row-vector product v * M. The stage textures are q_Stage0 and q_Stage1.
// The varyings of the fixed emulation (vec4 v_diffuse, v_specular, v_tex0, v_tex1) are declared in
// every block, so a vertex block that writes them pairs with the fixed fragment stage and a
// fragment block that reads them pairs with the fixed vertex stage (smooth shading only).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <cstring>

#include "platform/base/file.h"
#include "platform/gfx/device_impl.h"

namespace plat::gfx {

namespace {

// Dropping '\r' lets files with CRLF line ends parse like any other. The result is a view into the
// caller's text, so it is valid only as long as that text is.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Splits on blanks only, so punctuation sticks to its neighbour: "x = 0" gives three words, while
// "x=0" stays one word, which @param then refuses as a bad name. Runs of blanks yield no empty
// words.
std::vector<std::string> Words(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r') ++j;
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// The name is pasted into the GLSL as a uniform, so it has to be a plain identifier. The prefix
// "q_" is kept for the names the compiler adds itself, and GLSL reserves "gl_".
bool IsIdentifier(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return s.compare(0, 2, "q_") != 0 && s.compare(0, 3, "gl_") != 0;
}

// Number of floats that hold a value of this type. It both checks the length of an initial value
// list and sizes the stored value, so the two cannot disagree. For example matrix[3] takes 48
// floats, and a texture takes none because it keeps an id instead.
int ValueCount(ParamType t, int count) {
    switch (t) {
        case ParamType::Float4: return 4;
        case ParamType::Matrix: return 16;
        case ParamType::MatrixArray: return 16 * count;
        case ParamType::Texture: return 0;
        default: return 1;
    }
}

const char* GlslType(ParamType t) {
    switch (t) {
        case ParamType::Float: return "float";
        case ParamType::Bool: return "bool";
        case ParamType::Float4: return "vec4";
        case ParamType::Matrix:
        case ParamType::MatrixArray: return "mat4";
        default: return "sampler2D";
    }
}

}  // namespace

// Reads the text line by line into `out`, then checks the pass references in a second step, since
// a pass may name a code block that is defined further down. On failure it returns false and `out`
// holds whatever was read up to that point.
bool ParseEffect(std::string_view text, ParsedEffect& out, std::string* error) {
    out = ParsedEffect{};
    // Returns false in every case, so that callers can write `return fail(...)`. A null `error`
    // just drops the message.
    auto fail = [&](int line, const std::string& what) {
        if (error) *error = "line " + std::to_string(line) + ": " + what;
        return false;
    };
    enum class Section { None, Code, Common } section = Section::None;
    std::string* code = nullptr;
    bool sawVersion = false;
    int lineNo = 0;
    std::size_t pos = 0;
    // The test is <= so that the last line is handled even without a newline. There `end` is the
    // text size and `pos` becomes size + 1, which ends the loop. Text ending in '\n' yields one
    // more, empty line.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        std::string_view line = Trim(raw);
        // The test looks at the trimmed line, so an indented "@" inside GLSL also ends the code
        // section and is read as a directive.
        if (!line.empty() && line[0] == '@') {
            std::vector<std::string> w = Words(line.substr(1));
            if (w.empty()) return fail(lineNo, "empty directive");
            const std::string& kw = w[0];
            // Until the version has been seen, @effect is the only directive accepted. Afterwards
            // it falls through to the unknown directives, so a second @effect is an error.
            if (!sawVersion) {
                if (kw != "effect") return fail(lineNo, "the file does not start with @effect");
                if (w.size() != 2 || w[1] != "1") return fail(lineNo, "effect format version not known");
                sawVersion = true;
                continue;
            }
            // Any directive closes the open section. Text after a @param or @pass is therefore
            // refused rather than added to the code block before it.
            section = Section::None;
            code = nullptr;
            if (kw == "param") {
                if (w.size() < 3) return fail(lineNo, "@param needs a type and a name");
                ParsedEffect::Param p{w[2], ParamType::Float, 1, {}, 0};
                std::string type = w[1];
                if (type == "float") p.type = ParamType::Float;
                else if (type == "bool") p.type = ParamType::Bool;
                else if (type == "float4") p.type = ParamType::Float4;
                else if (type == "matrix") p.type = ParamType::Matrix;
                else if (type == "texture") p.type = ParamType::Texture;
                else if (type.compare(0, 7, "matrix[") == 0 && type.back() == ']') {
                    p.type = ParamType::MatrixArray;
                    // Conversion starts just after "matrix[" and stops at the bracket, so
                    // "matrix[60]" gives 60. With no number there the result is 0, which the range
                    // check refuses.
                    p.count = std::atoi(type.c_str() + 7);
                    if (p.count < 1 || p.count > 64) return fail(lineNo, "matrix array size must be 1..64");
                } else {
                    return fail(lineNo, "unknown parameter type " + type);
                }
                if (!IsIdentifier(p.name)) return fail(lineNo, "bad parameter name " + p.name);
                for (auto& q : out.params)
                    if (q.name == p.name) return fail(lineNo, "parameter " + p.name + " declared twice");
                // These are the defaults for a texture that has no sampler words. When words
                // contradict each other, the last one wins.
                std::uint32_t addrU = kAddressWrap, minF = kFilterLinear, mip = kFilterLinear;
                std::size_t i = 3;
                if (i < w.size() && w[i] == "=") {
                    if (p.type == ParamType::Texture) return fail(lineNo, "a texture has no initial value");
                    for (++i; i < w.size(); ++i) {
                        char* e = nullptr;
                        float v = std::strtof(w[i].c_str(), &e);
                        // The whole word must be used up by the conversion: "0.5" passes, while
                        // "0.5f" stops at the 'f' and is refused. The words true and false count
                        // as 1 and 0 for every type that takes values.
                        if (!e || *e) {
                            if (w[i] == "true") v = 1;
                            else if (w[i] == "false") v = 0;
                            else return fail(lineNo, "bad value " + w[i]);
                        }
                        p.init.push_back(v);
                    }
                    // The count must match exactly; a short list is not padded. A "=" with nothing
                    // after it fails here too, because each type that gets this far needs at least
                    // one value.
                    if (static_cast<int>(p.init.size()) != ValueCount(p.type, p.count))
                        return fail(lineNo, "wrong number of values for " + p.name);
                } else {
                    for (; i < w.size(); ++i) {
                        if (p.type != ParamType::Texture) return fail(lineNo, "unexpected " + w[i]);
                        if (w[i] == "point") minF = kFilterPoint;
                        else if (w[i] == "linear") minF = kFilterLinear;
                        else if (w[i] == "wrap") addrU = kAddressWrap;
                        else if (w[i] == "clamp") addrU = kAddressClamp;
                        else if (w[i] == "mirror") addrU = kAddressMirror;
                        else if (w[i] == "mipnone") mip = kFilterNone;
                        else if (w[i] == "mippoint") mip = kFilterPoint;
                        else if (w[i] == "miplinear") mip = kFilterLinear;
                        else return fail(lineNo, "unknown sampler word " + w[i]);
                    }
                }
                // Packs the sampler settings into four-bit fields: the address mode in bits 0-3
                // and again in 4-7, the filter in 8-11 and again in 12-15, and the mip filter from
                // bit 16. One address word thus sets both address fields, and one filter word both
                // filter fields. The key is worked out for every parameter, but only textures use
                // it later.
                p.samplerKey = addrU | (addrU << 4) | (minF << 8) | (minF << 12) | (mip << 16);
                out.params.push_back(std::move(p));
            } else if (kw == "technique") {
                if (w.size() != 2) return fail(lineNo, "@technique needs one name");
                out.techniques.push_back({w[1], {}});
            } else if (kw == "pass") {
                // A pass belongs to the technique opened last, so the order of lines in the file
                // matters here.
                if (out.techniques.empty()) return fail(lineNo, "@pass outside a technique");
                if (w.size() < 2) return fail(lineNo, "@pass needs a name");
                ParsedEffect::Pass p{w[1], "", ""};
                for (std::size_t i = 2; i < w.size(); ++i) {
                    if (w[i].compare(0, 7, "vertex=") == 0) p.vertex = w[i].substr(7);
                    else if (w[i].compare(0, 9, "fragment=") == 0) p.fragment = w[i].substr(9);
                    else return fail(lineNo, "unknown pass setting " + w[i]);
                }
                if (p.vertex.empty() && p.fragment.empty()) return fail(lineNo, "pass " + p.name + " names no code");
                out.techniques.back().passes.push_back(std::move(p));
            } else if (kw == "common") {
                section = Section::Common;
                // The GLSL starts on the line after the directive. This number later goes into a
                // #line so that compile errors point into the effect file.
                out.commonLine = lineNo + 1;
                code = &out.common;
            } else if (kw == "vertex" || kw == "fragment") {
                if (w.size() != 2) return fail(lineNo, "@" + kw + " needs one name");
                // Names are unique across both stages: a vertex block and a fragment block cannot
                // share one.
                for (auto& c : out.code)
                    if (c.name == w[1]) return fail(lineNo, "code " + w[1] + " defined twice");
                out.code.push_back({w[1], kw == "vertex", "", lineNo + 1});
                section = Section::Code;
                // Points into an element of `out.code`, which a later push_back may move. That is
                // fine only because each directive resets `code` before another block can be
                // added.
                code = &out.code.back().text;
            } else {
                return fail(lineNo, "unknown directive @" + kw);
            }
            continue;
        }
        if (section != Section::None) {
            // Appends the untrimmed line with exactly one newline, blank lines included. Dropping
            // or joining lines here would shift the line numbers in compile errors.
            code->append(raw);
            code->push_back('\n');
            continue;
        }
        // Blank lines and "//" lines are skipped even before @effect, so a file may open with
        // comments.
        if (line.empty() || line.compare(0, 2, "//") == 0) continue;
        if (!sawVersion) return fail(lineNo, "the file does not start with @effect");
        return fail(lineNo, "text outside a code section");
    }
    if (!sawVersion) return fail(1, "the file does not start with @effect");
    if (out.techniques.empty()) return fail(lineNo, "no technique");
    for (auto& t : out.techniques) {
        if (t.passes.empty()) return fail(lineNo, "technique " + t.name + " has no pass");
        for (auto& p : t.passes) {
            // The address of the string tells which stage is being checked. A vertex= that names a
            // fragment block counts as missing. An empty name means the pass leaves that stage
            // out.
            for (const std::string* ref : {&p.vertex, &p.fragment}) {
                if (ref->empty()) continue;
                bool vertex = ref == &p.vertex, found = false;
                for (auto& c : out.code)
                    if (c.name == *ref && c.vertex == vertex) found = true;
                if (!found) return fail(lineNo, "pass " + p.name + " names missing " + (vertex ? "vertex" : "fragment") +
                                                    " code " + *ref);
            }
        }
    }
    return true;
}

namespace {

// Builds the declarations put in front of each code block. The #version line has to stay first, as
// GLSL allows only comments and white space before it. Each block gets all parameters, used or
// not, so blocks need no declarations of their own.
std::string Preamble(const ParsedEffect& fx, bool vertex) {
    std::string s = "#version 330 core\n";
    for (auto& p : fx.params) {
        s += std::string("uniform ") + GlslType(p.type) + " " + p.name;
        if (p.type == ParamType::MatrixArray) s += "[" + std::to_string(p.count) + "]";
        s += ";\n";
    }
    if (vertex) {
        // Entry i is the GLSL type of kAttribNames[i], so the two lists must keep the same order.
        // If kAttrCount grows without a new entry here, the tail is null and building the string
        // from it is undefined behaviour.
        static const char* types[kAttrCount] = {"vec4", "vec4", "vec4", "vec3", "vec4", "vec4", "vec2", "vec2", "vec3", "vec3"};
        for (int i = 0; i < kAttrCount; ++i) s += std::string("in ") + types[i] + " " + kAttribNames[i] + ";\n";
        s += "uniform vec4 q_Viewport;\n";
        s += FixedVaryings(true, false);
    } else {
        s += FixedVaryings(false, false);
        s += "uniform sampler2D q_Stage0;\nuniform sampler2D q_Stage1;\nuniform int q_AlphaFunc;\n"
             "uniform float q_AlphaRef;\nout vec4 o_color;\n";
    }
    return s;
}

// The user's main is renamed; ours calls it and converts the result to GL's conventions.
const char* kVertexEpilogue =
    "\n#undef main\n"
    "void main() {\n  gl_PointSize = 1.0;\n  q_effect_main();\n  vec4 c = gl_Position;\n"
    "  gl_Position = vec4(c.x + c.w * 0.9921875 / q_Viewport.z, -c.y + c.w * 0.9921875 / q_Viewport.w,\n"
    "                     2.0 * c.z - c.w, c.w);\n}\n";
// Does the alpha test in the shader, with q_AlphaFunc 0 turning it off. Alpha is clamped and
// rounded to a whole number from 0 to 255 before comparing, so 0.5 becomes floor(127.5 + 0.5) =
// 128. q_AlphaRef must therefore be on that same scale, not 0 to 1. Function 1 rejects every
// fragment, and values above 7 let every fragment pass.
const char* kFragmentEpilogue =
    "\n#undef main\n"
    "void main() {\n  q_effect_main();\n"
    "  if (q_AlphaFunc != 0) {\n"
    "    float a = floor(clamp(o_color.a, 0.0, 1.0) * 255.0 + 0.5);\n"
    "    bool pass = q_AlphaFunc == 1 ? false : q_AlphaFunc == 2 ? a < q_AlphaRef : q_AlphaFunc == 3 ? a == q_AlphaRef :\n"
    "      q_AlphaFunc == 4 ? a <= q_AlphaRef : q_AlphaFunc == 5 ? a > q_AlphaRef : q_AlphaFunc == 6 ? a != q_AlphaRef :\n"
    "      q_AlphaFunc == 7 ? a >= q_AlphaRef : true;\n"
    "    if (!pass) discard;\n  }\n}\n";

}  // namespace

EffectId Device::CreateEffectFromFile(const std::string& path, std::string* error) {
    std::vector<std::uint8_t> bytes;
    if (!plat::ReadWholeFile(path, bytes)) {
        if (error) *error = path + ": the file cannot be read";
        return {};
    }
    // The view borrows `bytes`, which lives until the call returns. The path doubles as the
    // effect's name and so becomes the prefix of error messages.
    return CreateEffectFromText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path, error);
}

// Parses the text, fills in the parameters, compiles each block once, links the passes that name
// both stages, and only then registers the effect. A failure at any step returns an empty id and
// leaves no effect behind.
EffectId Device::CreateEffectFromText(std::string_view text, const std::string& name, std::string* error) {
    // Off the main thread this returns an empty id and leaves `error` untouched.
    if (!OnMainThread("Device::CreateEffect")) return {};
    ParsedEffect fx;
    std::string perr;
    if (!ParseEffect(text, fx, &perr)) {
        if (error) *error = name + ": " + perr;
        return {};
    }
    auto e = std::make_unique<EffectRes>();
    e->name = name;
    int units = 2;
    for (auto& p : fx.params) {
        EffectParamInfo info;
        info.name = p.name;
        info.type = p.type;
        info.count = p.count;
        info.value.assign(static_cast<std::size_t>(ValueCount(p.type, p.count)), 0.0f);
        if (!p.init.empty()) info.value = p.init;
        // Index m * 16 + d * 5 walks the diagonal of matrix m: the third diagonal element of the
        // second matrix is 16 + 10 = 26. Matrices with an initial value in the file keep that
        // value.
        if (p.type == ParamType::Matrix || p.type == ParamType::MatrixArray) {
            // Matrices start as identity, as a fresh effect's matrices read.
            for (int m = 0; m < (p.type == ParamType::Matrix ? 1 : p.count); ++m)
                if (p.init.empty())
                    for (int d = 0; d < 4; ++d) info.value[static_cast<std::size_t>(m * 16 + d * 5)] = 1.0f;
        }
        if (p.type == ParamType::Texture) {
            // Texture parameters get units 2 to 14 in order of declaration, so 13 fit and the
            // fourteenth fails.
            if (units >= 15) {
                if (error) *error = name + ": too many texture parameters";
                return {};
            }
            info.unit = units++;
            info.samplerKey = p.samplerKey;
        }
        e->params.push_back(std::move(info));
    }
    // Compile every code block once; passes share them.
    std::map<std::string, GLuint> compiled;
    // Deletes all shaders compiled so far. Each failure exit from here until the effect is
    // complete has to call it, since nothing else owns them yet.
    auto cleanup = [&]() {
        for (auto& [n, sh] : compiled) glDeleteShader(sh);
    };
    for (auto& c : fx.code) {
        std::string src = Preamble(fx, c.vertex);
        // The shared code goes in before `main` is redefined, and after the preamble so that it
        // can use the parameters.
        if (!fx.common.empty()) src += "#line " + std::to_string(fx.commonLine) + "\n" + fx.common;
        src += "#define main q_effect_main\n#line " + std::to_string(c.firstLine) + "\n" + c.text;
        // The epilogue undefines `main` first, so that its own main becomes the real entry point.
        // The vertex one also flips y and maps z with 2z - w, so z = 0 becomes -w and z = w stays
        // w.
        src += c.vertex ? kVertexEpilogue : kFragmentEpilogue;
        std::string log;
        GLuint sh = CompileShader(c.vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, src, &log);
        if (!sh) {
            if (error) *error = name + ": " + (c.vertex ? "vertex" : "fragment") + " code " + c.name + ":\n" + log;
            cleanup();
            return {};
        }
        compiled[c.name + (c.vertex ? "/v" : "/f")] = sh;
    }
    for (auto& t : fx.techniques) {
        EffectTechnique tech{t.name, {}};
        for (auto& p : t.passes) {
            EffectPass pass{p.name, 0, 0};
            // ParseEffect has checked that every named block exists, so the lookup finds a shader.
            // For an unknown name, operator[] would quietly insert 0, which means "stage left
            // out".
            if (!p.vertex.empty()) pass.vs = compiled[p.vertex + "/v"];
            if (!p.fragment.empty()) pass.fs = compiled[p.fragment + "/f"];
            tech.passes.push_back(pass);
        }
        e->techniques.push_back(std::move(tech));
    }
    // A pass naming both stages must link; the linker's text is the error when it does not.
    for (auto& t : e->techniques)
        for (auto& p : t.passes) {
            // A pass with one stage cannot be linked yet, since its partner is whatever is bound
            // when it is used.
            if (!p.vs || !p.fs) continue;
            std::string log;
            if (!impl_->Link(p.vs, p.fs, &log)) {
                if (error) *error = name + ": technique " + t.name + " pass " + p.name + ":\n" + log;
                // Earlier passes may already have put programs into the shared cache. Entries
                // built on these shaders must go before the shaders are deleted, because GL can
                // hand out the same shader names again and a stale entry would then match.
                for (auto it = impl_->programs.begin(); it != impl_->programs.end();) {
                    bool ours = false;
                    for (auto& [n, sh] : compiled) ours |= it->first.first == sh || it->first.second == sh;
                    if (ours) {
                        if (it->second.program) glDeleteProgram(it->second.program);
                        it = impl_->programs.erase(it);
                    } else {
                        ++it;
                    }
                }
                cleanup();
                // ~0u stands for "no known program", so the next comparison with the recorded
                // program cannot match one that was just deleted.
                impl_->gl.program = ~0u;
                impl_->lastProgram = {};
                return {};
            }
        }
    // Shader objects now belong to the passes (one object may serve several passes).
    std::set<GLuint> used;
    for (auto& t : e->techniques)
        for (auto& p : t.passes) {
            used.insert(p.vs);
            used.insert(p.fs);
        }
    // A block that no pass names is still compiled, so its errors are reported, but its shader is
    // dropped here.
    for (auto& [n, sh] : compiled)
        if (!used.count(sh)) glDeleteShader(sh);
    EffectId id{impl_->effects.Add(std::move(e))};
    return id;
}

// Unbinds the effect from the device state, then removes the cached programs built on its shaders,
// then deletes the shaders. An unknown id is ignored.
void Device::DestroyEffect(EffectId effect) {
    if (!OnMainThread("Device::DestroyEffect")) return;
    Impl& d = *impl_;
    // Remove hands over ownership, so the effect stays readable through `e` and is freed when the
    // function returns.
    auto e = d.effects.Remove(effect.id);
    if (!e) return;
    if (d.state.vertexProgram.effect == effect.id) d.state.vertexProgram = {};
    if (d.state.fragmentProgram.effect == effect.id) d.state.fragmentProgram = {};
    std::vector<GLuint> shaders;
    for (auto& t : e->techniques)
        for (auto& p : t.passes) {
            // Zeros are left out because a 0 in the list would match every cached program whose
            // key has a 0 half, including those of other effects.
            if (p.vs) shaders.push_back(p.vs);
            if (p.fs) shaders.push_back(p.fs);
        }
    for (auto it = d.programs.begin(); it != d.programs.end();) {
        bool ours = false;
        for (GLuint sh : shaders) ours |= it->first.first == sh || it->first.second == sh;
        if (ours) {
            if (it->second.program) glDeleteProgram(it->second.program);
            it = d.programs.erase(it);
        } else {
            ++it;
        }
    }
    d.lastProgram = {};
    // Passes can share one shader object, so duplicates are removed to delete each name just once.
    std::sort(shaders.begin(), shaders.end());
    shaders.erase(std::unique(shaders.begin(), shaders.end()), shaders.end());
    for (GLuint sh : shaders) glDeleteShader(sh);
    d.gl.program = ~0u;
}

bool Device::SetTechnique(EffectId effect, std::string_view technique) {
    EffectRes* e = impl_->EffectFor(effect.id);
    // The technique is locked between BeginEffect and EndEffect. Bound programs are recorded as
    // effect and pass number, so switching would make the same number mean a different pass.
    if (!e || e->begun) return false;
    for (std::size_t i = 0; i < e->techniques.size(); ++i)
        if (e->techniques[i].name == technique) {
            e->technique = static_cast<int>(i);
            return true;
        }
    return false;
}

std::string Device::GetTechniqueName(EffectId effect) const {
    EffectRes* e = impl_->effects.Get(effect.id);
    // The parser refuses an effect without a technique, so the list is never empty. An unknown
    // effect gives an empty string.
    return e ? e->techniques[e->technique].name : std::string();
}

// The handle is just the position in the parameter list. It belongs to the effect it was looked up
// in; used with another, it would pick whichever parameter sits at that position.
EffectParam Device::FindParameter(EffectId effect, std::string_view name) const {
    EffectRes* e = impl_->effects.Get(effect.id);
    if (!e) return {};
    for (std::size_t i = 0; i < e->params.size(); ++i)
        if (e->params[i].name == name) return EffectParam{static_cast<int>(i)};
    return {};
}

namespace {

// Shared check for all setters: the effect must exist, the index be in range and the type match
// exactly, so a matrix[1] cannot be set through SetMatrix. The exact match is also what guarantees
// that `value` is large enough for the copy that follows.
EffectParamInfo* Param(Device::Impl& d, EffectId effect, EffectParam p, ParamType type, EffectRes** owner) {
    EffectRes* e = d.effects.Get(effect.id);
    if (!e || p.index < 0 || p.index >= static_cast<int>(e->params.size())) return nullptr;
    EffectParamInfo& info = e->params[static_cast<std::size_t>(p.index)];
    if (info.type != type) return nullptr;
    // Counts up on each successful lookup, before the caller writes, and even if the new value
    // equals the old one.
    ++e->serial;
    if (owner) *owner = e;
    return &info;
}

}  // namespace

bool Device::SetFloat(EffectId effect, EffectParam p, float v) {
    EffectParamInfo* i = Param(*impl_, effect, p, ParamType::Float, nullptr);
    if (!i) return false;
    i->value[0] = v;
    return true;
}
bool Device::SetBool(EffectId effect, EffectParam p, bool v) {
    EffectParamInfo* i = Param(*impl_, effect, p, ParamType::Bool, nullptr);
    if (!i) return false;
    i->value[0] = v ? 1.0f : 0.0f;
    return true;
}
bool Device::SetVector(EffectId effect, EffectParam p, const Vec4& v) {
    EffectParamInfo* i = Param(*impl_, effect, p, ParamType::Float4, nullptr);
    if (!i) return false;
    std::memcpy(i->value.data(), &v, 16);
    return true;
}
bool Device::SetMatrix(EffectId effect, EffectParam p, const Matrix& m) {
    EffectParamInfo* i = Param(*impl_, effect, p, ParamType::Matrix, nullptr);
    if (!i) return false;
    // Copies 16 floats in memory order, without transposing.
    std::memcpy(i->value.data(), &m.m[0][0], 64);
    return true;
}
bool Device::SetMatrixArray(EffectId effect, EffectParam p, const Matrix* m, int count) {
    EffectParamInfo* i = Param(*impl_, effect, p, ParamType::MatrixArray, nullptr);
    if (!i || !m || count < 0) return false;
    // Extra matrices are ignored and missing ones keep their old value: passing 3 to a matrix[2]
    // writes 2, passing 1 leaves the second as it was. A count of 0 succeeds and changes nothing.
    int n = std::min(count, i->count);
    for (int k = 0; k < n; ++k) std::memcpy(i->value.data() + k * 16, &m[k].m[0][0], 64);
    return true;
}
bool Device::SetEffectTexture(EffectId effect, EffectParam p, TextureId t) {
    EffectParamInfo* i = Param(*impl_, effect, p, ParamType::Texture, nullptr);
    if (!i) return false;
    // Only the id is kept; whether it names an existing texture is not checked here.
    i->texture = t.id;
    return true;
}

// Saves the bound programs and returns the number of passes to loop over, or -1 for an unknown
// effect. Calls may nest: each pushes its own saved pair, so each needs a matching EndEffect.
int Device::BeginEffect(EffectId effect) {
    Impl& d = *impl_;
    EffectRes* e = d.effects.Get(effect.id);
    if (!e) return -1;
    e->saved.emplace_back(d.state.vertexProgram, d.state.fragmentProgram);
    ++e->begun;
    return static_cast<int>(e->techniques[e->technique].passes.size());
}

// Only records which effect and pass each stage should use; no GL call is made here. It needs a
// BeginEffect first and a pass index within the current technique.
bool Device::BeginPass(EffectId effect, int pass) {
    Impl& d = *impl_;
    EffectRes* e = d.effects.Get(effect.id);
    if (!e || !e->begun) return false;
    auto& passes = e->techniques[e->technique].passes;
    if (pass < 0 || pass >= static_cast<int>(passes.size())) return false;
    // A pass sets only the stages it has; the other stays as bound before.
    if (passes[pass].vs) d.state.vertexProgram = {effect.id, pass};
    if (passes[pass].fs) d.state.fragmentProgram = {effect.id, pass};
    e->activePass = pass;
    return true;
}

// Marks the pass as ended but leaves its programs bound; EndEffect is what puts the earlier ones
// back. Without an active pass it returns false.
bool Device::EndPass(EffectId effect) {
    EffectRes* e = impl_->effects.Get(effect.id);
    if (!e || e->activePass < 0) return false;
    e->activePass = -1;
    return true;
}

bool Device::EndEffect(EffectId effect) {
    Impl& d = *impl_;
    EffectRes* e = d.effects.Get(effect.id);
    if (!e || !e->begun) return false;
    // Restores the pair saved by the matching BeginEffect, which also undoes any program change
    // made in between. `saved` and `begun` grow and shrink together, so the check on `begun`
    // guarantees that back() exists.
    d.state.vertexProgram = e->saved.back().first;
    d.state.fragmentProgram = e->saved.back().second;
    e->saved.pop_back();
    --e->begun;
    e->activePass = -1;
    return true;
}

// Clears only the recorded binding. Inside a BeginEffect/EndEffect pair the effect lasts until
// EndEffect writes the saved programs back.
void Device::UnbindVertexProgram() { impl_->state.vertexProgram = {}; }
void Device::UnbindFragmentProgram() { impl_->state.fragmentProgram = {}; }

}  // namespace plat::gfx
