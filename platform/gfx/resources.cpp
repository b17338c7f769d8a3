// Device resources: textures, surfaces, buffers, declarations, vertex layouts and samplers.
// Creation, lock and unlock run on any thread under the device's lock and touch only memory;
// Ensure* (main thread, at first use) brings the memory to GL.
#include <algorithm>
#include <cstring>

#include "platform/gfx/device_impl.h"

namespace plat::gfx {

namespace {

// Keeps device resources as plain memory records and copies them to GL only when a draw needs
// them. Create calls validate, build the record outside the lock where they can, then add it to a
// table under the lock; an id of 0 means failure. Lock and unlock hand out pointers into that
// memory and mark it dirty, and EnsureTexture and EnsureBuffer upload what is dirty, refusing
// anything still locked. Destroy calls queue GL names in the dead lists instead of deleting them,
// because they may run on a thread without the GL context. Vertex layouts and samplers are derived
// from format bits, element lists and stage states.
void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// The accepted formats are the ones FormatBytes gives a non-zero size. Keep the two in step: a
// format accepted here but sized 0 there would get empty level storage.
bool IsColorFormat(Format f) {
    return f == Format::A8R8G8B8 || f == Format::X8R8G8B8 || f == Format::R32F || f == Format::R16F;
}

// Counts the levels down to 1 x 1, the full size included. Each side halves, rounds down and stops
// at 1, so 8 x 2 goes 4 x 1, 2 x 1, 1 x 1 and gives 4.
int FullChain(int w, int h) {
    int n = 1;
    while (w > 1 || h > 1) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        ++n;
    }
    return n;
}

}  // namespace

// Bytes per pixel for formats with a memory copy; 0 for depth and unknown formats, which have none
// here.
int FormatBytes(Format f) {
    switch (f) {
        case Format::A8R8G8B8:
        case Format::X8R8G8B8:
        case Format::R32F: return 4;
        case Format::R16F: return 2;
        default: return 0;
    }
}

// Extra mantissa bits are cut off, not rounded. 1.0f has a rebiased exponent of 15 and an empty
// mantissa and gives 0x3C00; 65535.0f loses its low bits and gives 0x7BFF, which is 65504.
std::uint16_t FloatToHalf(float f) {
    std::uint32_t x;
    std::memcpy(&x, &f, 4);
    std::uint32_t sign = (x >> 16) & 0x8000;
    // Moves the exponent from the float bias of 127 to the half bias of 15. It must be signed,
    // since small inputs go below zero.
    int exp = static_cast<int>((x >> 23) & 0xFF) - 127 + 15;
    std::uint32_t mant = x & 0x7FFFFF;
    // Infinity keeps an empty mantissa. A NaN gets one fixed mantissa bit, because shifting its
    // own bits down could leave none and turn it into infinity.
    if (((x >> 23) & 0xFF) == 0xFF) return static_cast<std::uint16_t>(sign | 0x7C00 | (mant ? 0x200 : 0));
    // From 65536 up the value has no finite half form and becomes infinity of the same sign.
    if (exp >= 31) return static_cast<std::uint16_t>(sign | 0x7C00);
    // Too small for a normal half, so the hidden leading 1 is made explicit and shifted into the
    // mantissa. For 2^-15 exp is 0, and 0x800000 >> 14 gives 0x200, the half subnormal of the same
    // value. The cut at -10 also keeps the shift count within 24.
    if (exp <= 0) {
        if (exp < -10) return static_cast<std::uint16_t>(sign);
        mant |= 0x800000;
        return static_cast<std::uint16_t>(sign | (mant >> (14 - exp)));
    }
    return static_cast<std::uint16_t>(sign | (exp << 10) | (mant >> 13));
}

// Exact in value, since a float can hold any half, subnormals included.
float HalfToFloat(std::uint16_t h) {
    std::uint32_t sign = (h & 0x8000u) << 16, exp = (h >> 10) & 31, mant = h & 0x3FF, x;
    if (exp == 0) {
        if (mant == 0) {
            x = sign;
        } else {
            // A half subnormal is a normal float, so the mantissa is shifted up until its leading
            // 1 reaches bit 10, lowering the exponent at each step. For 0x200 that takes one shift
            // and leaves 112, which is 2^-15. Testing for a zero mantissa first is what lets the
            // loop end.
            exp = 127 - 15 + 1;
            while (!(mant & 0x400)) {
                mant <<= 1;
                --exp;
            }
            x = sign | (exp << 23) | ((mant & 0x3FF) << 13);
        }
    } else if (exp == 31) {
        x = sign | 0x7F800000 | (mant << 13);
    } else {
        x = sign | ((exp + 127 - 15) << 23) | (mant << 13);
    }
    float f;
    std::memcpy(&f, &x, 4);
    return f;
}

std::uint32_t VertexFormatStride(std::uint32_t format) { return LayoutFromFormat(format).stride; }

// ---- vertex layouts ---------------------------------------------------------------------------
const char* const kAttribNames[kAttrCount] = {
    "a_position", "a_weights", "a_indices", "a_normal", "a_diffuse", "a_specular",
    "a_texcoord0", "a_texcoord1", "a_tangent", "a_binormal",
};

// Attributes are packed without gaps in the fixed order of the statements below, so reordering
// them would change the memory layout that callers' vertices must match. Position, diffuse and one
// texture set give offsets 0, 12 and 16 and a stride of 24.
VertexLayout LayoutFromFormat(std::uint32_t f) {
    VertexLayout l;
    std::uint16_t off = 0;
    // Records the attribute at the running offset first, then advances it by the attribute's size.
    auto put = [&](Attrib a, GLint size, GLenum type, GLboolean norm, std::uint16_t bytes) {
        l.attr[a] = {true, size, type, norm, off};
        off = static_cast<std::uint16_t>(off + bytes);
    };
    if (f & vf::kPositionRhw) {
        put(kAttrPosition, 4, GL_FLOAT, GL_FALSE, 16);
        l.rhw = true;
    } else if (f & vf::kPosition) {
        put(kAttrPosition, 3, GL_FLOAT, GL_FALSE, 12);
    } else {
        // A format without a position is not usable: the layout goes back before `valid` is set.
        return l;
    }
    int weights = static_cast<int>((f & vf::kWeightsMask) >> 2);
    // The count doubles as the number of float components, 4 bytes each.
    if (weights) put(kAttrWeights, weights, GL_FLOAT, GL_FALSE, static_cast<std::uint16_t>(4 * weights));
    l.weights = weights;
    // Not normalized, so bone indices keep their 0 to 255 values instead of being scaled to 0..1.
    if (f & vf::kBoneIndices) put(kAttrIndices, 4, GL_UNSIGNED_BYTE, GL_FALSE, 4);
    if (f & vf::kNormal) put(kAttrNormal, 3, GL_FLOAT, GL_FALSE, 12);
    // GL_BGRA in place of a component count makes GL swap red and blue on fetch, which suits
    // colors stored as 0xAARRGGBB words in little-endian memory. GL accepts it for bytes only with
    // normalization on.
    if (f & vf::kDiffuse) put(kAttrDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    if (f & vf::kSpecular) put(kAttrSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    int sets = static_cast<int>((f & vf::kTexMask) >> 8);
    if (sets >= 1) put(kAttrTex0, 2, GL_FLOAT, GL_FALSE, 8);
    if (sets >= 2) put(kAttrTex1, 2, GL_FLOAT, GL_FALSE, 8);
    l.stride = off;
    l.valid = true;
    return l;
}

// Takes offsets from the elements as given, so they may come in any order and leave gaps. On any
// error the partly filled layout is dropped and a fresh one returned, whose `valid` the caller
// tests.
VertexLayout LayoutFromElements(const VertexElement* e, int count, std::string* error) {
    VertexLayout l;
    std::uint32_t end = 0;
    for (int i = 0; i < count; ++i) {
        Attrib a;
        switch (e[i].usage) {
            case DeclUsage::Position: a = kAttrPosition; break;
            case DeclUsage::PositionRhw: a = kAttrPosition; l.rhw = true; break;
            case DeclUsage::BlendWeight: a = kAttrWeights; break;
            case DeclUsage::BlendIndices: a = kAttrIndices; break;
            case DeclUsage::Normal: a = kAttrNormal; break;
            case DeclUsage::Tangent: a = kAttrTangent; break;
            case DeclUsage::Binormal: a = kAttrBinormal; break;
            case DeclUsage::Color: a = e[i].usageIndex == 0 ? kAttrDiffuse : kAttrSpecular; break;
            case DeclUsage::TexCoord: a = e[i].usageIndex == 0 ? kAttrTex0 : kAttrTex1; break;
            default: a = kAttrCount;
        }
        // The kAttrCount test must come first, as it keeps the index into attr in range. The usage
        // index tests are needed because the switch above sends any non-zero index to the second
        // slot; without them index 2 would pass as index 1. Position and PositionRhw share a slot,
        // so having both counts as a repeat.
        if (a == kAttrCount || l.attr[a].present || (e[i].usage == DeclUsage::TexCoord && e[i].usageIndex > 1) ||
            (e[i].usage == DeclUsage::Color && e[i].usageIndex > 1)) {
            SetError(error, "vertex declaration: element " + std::to_string(i) + " repeats or is not supported");
            return VertexLayout{};
        }
        AttribFormat f{true, 0, GL_FLOAT, GL_FALSE, e[i].offset};
        std::uint32_t bytes = 0;
        switch (e[i].type) {
            case DeclType::Float1: f.size = 1; bytes = 4; break;
            case DeclType::Float2: f.size = 2; bytes = 8; break;
            case DeclType::Float3: f.size = 3; bytes = 12; break;
            case DeclType::Float4: f.size = 4; bytes = 16; break;
            case DeclType::Color: f.size = GL_BGRA; f.type = GL_UNSIGNED_BYTE; f.normalized = GL_TRUE; bytes = 4; break;
            case DeclType::UByte4: f.size = 4; f.type = GL_UNSIGNED_BYTE; bytes = 4; break;
        }
        l.attr[a] = f;
        // The weight count is simply the component count of the element's type.
        if (a == kAttrWeights) l.weights = f.size;
        // The stride is the furthest end of any element: a Float3 at 0, a Color at 12 and a Float2
        // at 16 end at 12, 16 and 24, giving 24. Padding after the last element is not seen here.
        end = std::max(end, static_cast<std::uint32_t>(e[i].offset) + bytes);
    }
    if (!l.attr[kAttrPosition].present) {
        SetError(error, "vertex declaration: no position");
        return VertexLayout{};
    }
    l.stride = end;
    l.valid = true;
    return l;
}

// The layout is worked out once, before the lock is taken, so bad elements fail early with the
// message LayoutFromElements wrote. The elements are copied too, so the caller's array need not
// outlive the call.
DeclarationId Device::CreateVertexDeclaration(const VertexElement* elements, int count, std::string* error) {
    if (!elements || count <= 0 || count > 16) {
        SetError(error, "vertex declaration: 1 to 16 elements");
        return {};
    }
    auto d = std::make_unique<DeclarationRes>();
    d->layout = LayoutFromElements(elements, count, error);
    if (!d->layout.valid) return {};
    d->elements.assign(elements, elements + count);
    std::lock_guard<std::mutex> g(impl_->lock);
    return DeclarationId{impl_->declarations.Add(std::move(d))};
}

void Device::DestroyVertexDeclaration(DeclarationId decl) {
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->declarations.Remove(decl.id);
    // Unbinds the declaration if it is the current one, so the state does not keep the id of a
    // removed entry.
    if (impl_->state.declaration == decl.id) impl_->state.declaration = 0;
}

// ---- textures ---------------------------------------------------------------------------------
TextureId Device::CreateTexture(const TextureDesc& desc, std::string* error) {
    // Unknown stands for the default 32-bit color format, and `f`, not desc.format, is what must
    // be used from here on.
    Format f = desc.format == Format::Unknown ? Format::A8R8G8B8 : desc.format;
    const char* label = desc.label ? desc.label : "texture";
    if (!IsColorFormat(f)) {
        SetError(error, std::string(label) + ": format not supported");
        return {};
    }
    if (desc.width <= 0 || desc.height <= 0 || desc.width > impl_->caps.maxTextureSize ||
        desc.height > impl_->caps.maxTextureSize) {
        SetError(error, std::string(label) + ": size " + std::to_string(desc.width) + " x " +
                            std::to_string(desc.height) + " out of range");
        return {};
    }
    if (desc.usage == Usage::DepthStencil) {
        SetError(error, std::string(label) + ": depth textures are surfaces here");
        return {};
    }
    // A request for zero or fewer levels means the full chain, and a larger request is cut to it:
    // 4 x 2 has 3 levels at most.
    int chain = FullChain(desc.width, desc.height);
    auto t = std::make_unique<TextureRes>();
    t->width = desc.width;
    t->height = desc.height;
    t->format = f;
    t->usage = desc.usage;
    // Render targets have one level: nothing generates the others.
    t->levels = desc.usage == Usage::RenderTarget ? 1 : (desc.levels <= 0 ? chain : std::min(desc.levels, chain));
    // Each level gets its own zeroed, tightly packed block: 4 x 2 in a 4-byte format takes 32, 8
    // and 4 bytes. A render target gets no memory copy, which is why LockRect refuses it and
    // EnsureTexture passes GL a null pointer.
    if (desc.usage != Usage::RenderTarget) {
        t->data.resize(static_cast<std::size_t>(t->levels));
        int w = t->width, h = t->height;
        for (int i = 0; i < t->levels; ++i) {
            t->data[i].assign(static_cast<std::size_t>(w) * h * FormatBytes(f), 0);
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
    }
    std::lock_guard<std::mutex> g(impl_->lock);
    std::uint32_t id = impl_->textures.Add(std::move(t));
    // The table gives 0 when it cannot take another entry; that is tested before the id is used
    // for the surface.
    if (!id) {
        SetError(error, std::string(label) + ": too many textures");
        return {};
    }
    // A render target is drawn to through a surface, which records the texture's id, while the
    // texture records the surface's. Both are linked under one hold of the lock, so another thread
    // cannot find the target without its surface.
    if (desc.usage == Usage::RenderTarget) {
        auto s = std::make_unique<SurfaceRes>();
        s->kind = SurfaceKind::TextureLevel;
        s->width = desc.width;
        s->height = desc.height;
        s->format = f;
        s->texture = id;
        s->state = ResourceState::Valid;
        impl_->textures.Get(id)->surface = impl_->surfaces.Add(std::move(s));
    }
    return TextureId{id};
}

// Goes through the public create, lock and unlock calls, each of which takes the device's lock
// itself, so the lock must not be held here. Pixels are 32-bit and packed with no gap between
// rows.
TextureId Device::CreateTextureFromPixels(int width, int height, const std::uint32_t* pixels, std::string* error) {
    if (!pixels) {
        SetError(error, "texture: no pixels");
        return {};
    }
    TextureDesc d;
    d.width = width;
    d.height = height;
    d.levels = 1;
    TextureId id = CreateTexture(d, error);
    if (!id) return id;
    LockedRect r;
    if (!LockRect(id, 0, r)) return {};
    // The destination advances by the pitch and the source by the width, so the copy does not
    // depend on the two being equal.
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(r.bits) + static_cast<std::size_t>(y) * r.pitch,
                    pixels + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width) * 4);
    // Marks the texture dirty, so that EnsureTexture uploads the pixels.
    UnlockRect(id, 0);
    return id;
}

// The texture's own surface goes with it, so a surface id got from GetTextureSurface must not be
// used afterwards. An unknown id is ignored.
void Device::DestroyTexture(TextureId texture) {
    Impl& d = *impl_;
    std::lock_guard<std::mutex> g(d.lock);
    auto t = d.textures.Remove(texture.id);
    if (!t) return;
    if (t->gl) d.deadTextures.push_back(t->gl);
    // Framebuffers made for its surface are dropped with the GL name (FreeDeadNames).
    if (t->surface) d.surfaces.Remove(t->surface);
}

ResourceState Device::GetTextureState(TextureId texture) const {
    std::lock_guard<std::mutex> g(impl_->lock);
    TextureRes* t = impl_->textures.Get(texture.id);
    return t ? t->state : ResourceState::Invalid;
}

int Device::TextureLevelCount(TextureId texture) const {
    std::lock_guard<std::mutex> g(impl_->lock);
    TextureRes* t = impl_->textures.Get(texture.id);
    return t ? t->levels : 0;
}

bool Device::GetLevelDesc(TextureId texture, int level, LevelDesc& out) const {
    std::lock_guard<std::mutex> g(impl_->lock);
    TextureRes* t = impl_->textures.Get(texture.id);
    if (!t || level < 0 || level >= t->levels) return false;
    // Shifting with a floor of 1 matches the repeated halving used when the levels were allocated:
    // level 2 of 8 x 2 is 2 x 1.
    out.width = std::max(1, t->width >> level);
    out.height = std::max(1, t->height >> level);
    out.format = t->format;
    out.usage = t->usage;
    return true;
}

// The returned pointer is used after the device's lock is released; what protects the bytes then
// is the level's bit in lockedMask, which makes EnsureTexture refuse the texture. Different levels
// may be locked at once, but the same level only once. On failure `out` is left alone.
bool Device::LockRect(TextureId texture, int level, LockedRect& out) {
    std::lock_guard<std::mutex> g(impl_->lock);
    TextureRes* t = impl_->textures.Get(texture.id);
    // The mask has 32 bits, so a level beyond that could not be tracked and the shift would be
    // undefined.
    if (!t || t->usage == Usage::RenderTarget || level < 0 || level >= t->levels || level >= 32) return false;
    if (t->lockedMask & (1u << level)) return false;
    t->lockedMask |= 1u << level;
    out.pitch = std::max(1, t->width >> level) * FormatBytes(t->format);
    out.bits = t->data[level].data();
    return true;
}

bool Device::UnlockRect(TextureId texture, int level) {
    std::lock_guard<std::mutex> g(impl_->lock);
    TextureRes* t = impl_->textures.Get(texture.id);
    if (!t || level < 0 || level >= 32 || !(t->lockedMask & (1u << level))) return false;
    t->lockedMask &= ~(1u << level);
    // One flag covers the whole texture, so unlocking a single level makes the next EnsureTexture
    // send them all again.
    t->dirty = true;
    return true;
}

bool Device::Impl::EnsureTexture(std::uint32_t id, TextureRes** out) {
    // Held through the upload, so no thread can lock a level while GL reads it, and no unlock can
    // set `dirty` just before it is cleared below.
    std::lock_guard<std::mutex> g(lock);
    TextureRes* t = textures.Get(id);
    // One locked level is enough to refuse, as its pixels may be half written. That refusal is
    // temporary, while Failed is final here.
    if (!t || t->state == ResourceState::Failed || t->lockedMask) return false;
    if (t->gl && !t->dirty) {
        *out = t;
        return true;
    }
    if (!t->gl) glGenTextures(1, &t->gl);
    // Clears errors left by earlier calls, so the check at the end speaks only for this upload.
    while (glGetError() != GL_NO_ERROR) {
    }
    glActiveTexture(GL_TEXTURE0 + 15);  // a unit the draws never use, so their bindings stay cached
    glBindTexture(GL_TEXTURE_2D, t->gl);
    GLenum internal, format, type;
    switch (t->format) {
        case Format::R32F: internal = GL_R32F; format = GL_RED; type = GL_FLOAT; break;
        case Format::R16F: internal = GL_R16F; format = GL_RED; type = GL_HALF_FLOAT; break;
        // Both 32-bit color formats land here; GL_BGRA matches their byte order in little-endian
        // memory.
        default: internal = GL_RGBA8; format = GL_BGRA; type = GL_UNSIGNED_BYTE; break;
    }
    int w = t->width, h = t->height;
    for (int i = 0; i < t->levels; ++i) {
        // A null pointer makes GL allocate the level without filling it, as a render target needs.
        const void* px = t->data.empty() ? nullptr : t->data[i].data();
        glTexImage2D(GL_TEXTURE_2D, i, static_cast<GLint>(internal), w, h, 0, format, type, px);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default maximum is far above the real chain, and a mipmapped sampler would then treat a
    // shorter chain as incomplete. With 3 levels this is 2.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, t->levels - 1);
    // The X byte carries no alpha, so whatever was written there must read as 1.
    if (t->format == Format::X8R8G8B8) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    if (t->format == Format::R32F || t->format == Format::R16F) {
        // Single-channel float formats read as (r, 1, 1, 1).
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    }
    // Puts back unit 0 and the cached activeUnit together; if they disagreed, later code trusting
    // the cache could bind to the wrong unit.
    glActiveTexture(GL_TEXTURE0);
    gl.activeUnit = 0;
    t->dirty = false;
    // GL that could not take the levels leaves the texture failed: it is never drawn from.
    if (glGetError() == GL_OUT_OF_MEMORY) {
        t->state = ResourceState::Failed;
        return false;
    }
    t->state = ResourceState::Valid;
    *out = t;
    return true;
}

// ---- surfaces ---------------------------------------------------------------------------------
SurfaceId Device::CreateDepthStencilSurface(const SurfaceDesc& desc, std::string* error) {
    // Only checks and records the request. No GL object is made here, so creation can run off the
    // main thread.
    Format f = desc.format == Format::Unknown ? Format::D24S8 : desc.format;
    if (f != Format::D24S8 && f != Format::D24X8 && f != Format::D16) {
        SetError(error, "depth surface: format not supported");
        return {};
    }
    if (desc.width <= 0 || desc.height <= 0 || desc.width > 8192 || desc.height > 8192) {
        SetError(error, "depth surface: size out of range");
        return {};
    }
    auto s = std::make_unique<SurfaceRes>();
    s->kind = SurfaceKind::DepthStencil;
    s->width = desc.width;
    s->height = desc.height;
    s->format = f;
    std::lock_guard<std::mutex> g(impl_->lock);
    return SurfaceId{impl_->surfaces.Add(std::move(s))};
}

// The renderbuffer, if one was made, is queued for later deletion because this may not be the GL
// thread.
void Device::DestroySurface(SurfaceId surface) {
    Impl& d = *impl_;
    std::lock_guard<std::mutex> g(d.lock);
    SurfaceRes* s = d.surfaces.Get(surface.id);
    if (!s || s->kind != SurfaceKind::DepthStencil) return;  // the others belong to their owners
    if (s->renderbuffer) d.deadRenderbuffers.push_back(s->renderbuffer);
    d.surfaces.Remove(surface.id);
}

// The surface stays the texture's: DestroySurface ignores it, and DestroyTexture removes it. An
// unknown texture gives id 0.
SurfaceId Device::GetTextureSurface(TextureId texture) {
    std::lock_guard<std::mutex> g(impl_->lock);
    TextureRes* t = impl_->textures.Get(texture.id);
    return SurfaceId{t ? t->surface : 0};
}

// ---- buffers ----------------------------------------------------------------------------------
namespace {

// 256 MB. This cap also lets LockBuffer narrow the end of a range back to 32 bits without loss.
constexpr std::uint32_t kMaxBufferBytes = 256u << 20;

// Shared by vertex and index buffers; the caller holds the device's lock. A size of 0 means from
// the offset to the end. One lock at a time is allowed per buffer, even for ranges that do not
// overlap.
void* LockBuffer(BufferRes* b, std::uint32_t offset, std::uint32_t size) {
    if (!b || b->locked) return nullptr;
    std::uint64_t total = b->data.size();
    if (offset > total) return nullptr;
    // The sum is done in 64 bits so it cannot wrap. In 32 bits, offset 16 with size 0xFFFFFFF8
    // would add up to 8 and pass the test.
    std::uint64_t n = size == 0 ? total - offset : size;
    if (offset + n > total) return nullptr;
    b->locked = true;
    // The caller may write new indices through the pointer, so a maximum worked out earlier no
    // longer holds.
    b->maxIndexValid = false;
    // The dirty range grows to cover every lock since the last upload.
    std::uint32_t end = static_cast<std::uint32_t>(offset + n);
    // When clean, the old range is stale and is replaced. Otherwise it grows: locks of 0..64 and
    // 256..288 leave 0..288, gap included, which costs some extra upload but needs only one range.
    if (!b->dirty) {
        b->dirtyBegin = offset;
        b->dirtyEnd = end;
    } else {
        b->dirtyBegin = std::min(b->dirtyBegin, offset);
        b->dirtyEnd = std::max(b->dirtyEnd, end);
    }
    b->dirty = true;
    return b->data.data() + offset;
}

}  // namespace

VertexBufferId Device::CreateVertexBuffer(std::uint32_t bytes, std::string* error, BufferInit init) {
    if (bytes == 0 || bytes > kMaxBufferBytes) {
        SetError(error, "vertex buffer: size out of range");
        return {};
    }
    auto b = std::make_unique<BufferRes>();
    // CallerFills only sizes the storage and skips the explicit zero fill, so a caller choosing it
    // should write the whole buffer before use.
    if (init == BufferInit::CallerFills)
        b->data.resize(bytes);
    else
        b->data.assign(bytes, 0);
    b->dirtyEnd = bytes;
    std::lock_guard<std::mutex> g(impl_->lock);
    return VertexBufferId{impl_->vertexBuffers.Add(std::move(b))};
}

// The index format is fixed at creation and kept with the buffer; sizes and lock offsets are in
// bytes, not indices.
IndexBufferId Device::CreateIndexBuffer(std::uint32_t bytes, IndexFormat format, std::string* error) {
    if (bytes == 0 || bytes > kMaxBufferBytes) {
        SetError(error, "index buffer: size out of range");
        return {};
    }
    auto b = std::make_unique<BufferRes>();
    b->data.assign(bytes, 0);
    b->dirtyEnd = bytes;
    b->indexFormat = format;
    std::lock_guard<std::mutex> g(impl_->lock);
    return IndexBufferId{impl_->indexBuffers.Add(std::move(b))};
}

void Device::DestroyVertexBuffer(VertexBufferId buffer) {
    std::lock_guard<std::mutex> g(impl_->lock);
    auto b = impl_->vertexBuffers.Remove(buffer.id);
    if (b && b->gl) impl_->deadBuffers.push_back(b->gl);
}
void Device::DestroyIndexBuffer(IndexBufferId buffer) {
    std::lock_guard<std::mutex> g(impl_->lock);
    auto b = impl_->indexBuffers.Remove(buffer.id);
    if (b && b->gl) impl_->deadBuffers.push_back(b->gl);
}

// As with LockRect, the pointer outlives the device's lock, and the buffer's `locked` flag is what
// makes EnsureBuffer leave it alone until the unlock.
void* Device::LockVertexBuffer(VertexBufferId buffer, std::uint32_t offset, std::uint32_t size) {
    std::lock_guard<std::mutex> g(impl_->lock);
    return LockBuffer(impl_->vertexBuffers.Get(buffer.id), offset, size);
}
// Only clears the flag. The range was already marked dirty when the lock was taken, unlike
// textures, which turn dirty on unlock.
bool Device::UnlockVertexBuffer(VertexBufferId buffer) {
    std::lock_guard<std::mutex> g(impl_->lock);
    BufferRes* b = impl_->vertexBuffers.Get(buffer.id);
    if (!b || !b->locked) return false;
    b->locked = false;
    return true;
}
void* Device::LockIndexBuffer(IndexBufferId buffer, std::uint32_t offset, std::uint32_t size) {
    std::lock_guard<std::mutex> g(impl_->lock);
    return LockBuffer(impl_->indexBuffers.Get(buffer.id), offset, size);
}
bool Device::UnlockIndexBuffer(IndexBufferId buffer) {
    std::lock_guard<std::mutex> g(impl_->lock);
    BufferRes* b = impl_->indexBuffers.Get(buffer.id);
    if (!b || !b->locked) return false;
    b->locked = false;
    return true;
}

// Caller holds the lock.
bool Device::Impl::EnsureBuffer(BufferRes& b, GLenum target) {
    // False means the buffer cannot be drawn from now: either a caller still holds it, or an
    // earlier upload ran out of memory, after which it is not tried again.
    if (b.locked || b.state == ResourceState::Failed) return false;
    if (b.gl && !b.dirty) return true;
    if (!b.gl) glGenBuffers(1, &b.gl);
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindBuffer(target, b.gl);
    // Keeps the cached array binding true to what GL has bound. The index binding belongs to the
    // current vertex array object, so an index upload changes whichever one is bound.
    if (target == GL_ARRAY_BUFFER) gl.vbo = b.gl;
    // The first upload creates the storage and sends all the bytes whatever the dirty range says.
    // Later ones send only the range, and an empty range, left by a zero-length lock at the end,
    // sends nothing.
    if (!b.everUploaded) {
        glBufferData(target, static_cast<GLsizeiptr>(b.data.size()), b.data.data(), GL_STATIC_DRAW);
        b.everUploaded = true;
    } else if (b.dirtyEnd > b.dirtyBegin) {
        glBufferSubData(target, b.dirtyBegin, b.dirtyEnd - b.dirtyBegin, b.data.data() + b.dirtyBegin);
    }
    // The range itself is not reset, because LockBuffer overwrites it when it finds the buffer
    // clean.
    b.dirty = false;
    if (glGetError() == GL_OUT_OF_MEMORY) {
        b.state = ResourceState::Failed;
        return false;
    }
    b.state = ResourceState::Valid;
    return true;
}

// ---- samplers ---------------------------------------------------------------------------------
GLuint Device::Impl::SamplerFor(const StageState& s) {
    // Packs the five sampler states into 4-bit fields, so stages with equal settings share one GL
    // sampler. Values 1, 3, 2, 2 and 1 give 0x12231. Each value must stay below 16, or it would
    // run into the next field.
    auto g = [&](SS k) { return s.ss[static_cast<int>(k)] & 0xFF; };
    std::uint32_t key = g(SS::AddressU) | (g(SS::AddressV) << 4) | (g(SS::MinFilter) << 8) |
                        (g(SS::MagFilter) << 12) | (g(SS::MipFilter) << 16);
    return SamplerForKey(key);
}

// Makes a sampler the first time a key is seen and returns the stored one after that. The field
// positions must match the packing in SamplerFor.
GLuint Device::Impl::SamplerForKey(std::uint32_t key) {
    auto it = samplers.find(key);
    if (it != samplers.end()) return it->second;
    GLuint s;
    glGenSamplers(1, &s);
    auto address = [](std::uint32_t a) -> GLint {
        // An address mode other than clamp or mirror falls back to repeat.
        return a == kAddressClamp ? GL_CLAMP_TO_EDGE : a == kAddressMirror ? GL_MIRRORED_REPEAT : GL_REPEAT;
    };
    std::uint32_t minF = (key >> 8) & 15, magF = (key >> 12) & 15, mipF = (key >> 16) & 15;
    // A filter of "none" for minification or magnification is not a filter: it reads as point.
    bool minLinear = minF == kFilterLinear, magLinear = magF == kFilterLinear;
    GLint min;
    // GL folds the minification and mip filters into one value, so the two are combined here. No
    // mip filter means level 0 alone is sampled; point picks the nearest level; anything else
    // blends between two levels.
    if (mipF == kFilterNone) min = minLinear ? GL_LINEAR : GL_NEAREST;
    else if (mipF == kFilterPoint) min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, address(key & 15));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, address((key >> 4) & 15));
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, min);
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    // Stored only once fully set up; without this entry the next request for the key would create
    // another sampler.
    samplers[key] = s;
    return s;
}

}  // namespace plat::gfx
