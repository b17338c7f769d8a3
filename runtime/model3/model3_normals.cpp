/*
 * Computes a smooth normal for each position by averaging the normals of the faces around it, and
 * can fold the results into a list without duplicates that the face corners index. The averaging
 * runs in two parallel passes: the first fills per-face and per-block scratch data, the second
 * reads it per range of positions, so the first must be complete before the second starts. The
 * scratch buffers belong to the calling thread and only grow, so they hold leftovers from earlier
 * calls and each entry has to be written before it is read.
 */
#include "runtime/model3/model3_normals.h"

#include "runtime/model3/model3_exact.h"
#include "runtime/model3/model3_sanitize.h"
#include "runtime/model3/model3_workers.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Faces using each position, and each face's normal and corners; one set per calling thread (see
// the header).
struct FaceWork {
    // Meaningful only while `corners` is above 0; otherwise it may date from an earlier call.
    Vec3 normal;
    int corners;  // 0: the face adds nothing
    int position[4];
};
thread_local std::vector<std::int32_t> tCounts;
thread_local std::vector<FaceWork> tFaces;
thread_local std::vector<std::pair<int, int>> tBlocks;  // per block of faces: lowest, highest position
constexpr int kParallelFaces = 8192, kParallelPositions = 8192, kBlock = 256;

// Crosses the edges p0-p1 and p1-p2, so the corner order decides the side: (0,0,0), (1,0,0),
// (1,1,0) give (0,0,1), and the reverse order gives (0,0,-1).
bool FaceNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2, Vec3& n) {
    const Vec3 a{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const Vec3 b{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    const Vec3 c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const float length = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    // Written as a negation so that NaN fails too. Repeated or collinear corners give length 0,
    // and huge coordinates can overflow to infinity; dividing by either would spoil each average
    // the face joins.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        n = {0.0f, 0.0f, 0.0f};
        return false;
    }
    n = {c.x / length, c.y / length, c.z / length};
    return true;
}

int FaceLimit(const Model3& m) {
    return std::clamp<std::int32_t>(m.faceCount, 0, static_cast<std::int32_t>(m.faces.size()));
}

// Numbers the distinct normals in the order the faces first use them. On a single flat quad all
// four corners get index 0 and the count ends at 1.
void RebuildNormalList(Model3& m) {
    const int faces = FaceLimit(m);
    const int positions = m.positionCount;
    // Each entry is the normal of some position, so the list never needs more than one per position.
    if (m.normals.size() < static_cast<std::size_t>(std::max(positions, 1)))
        m.normals.resize(static_cast<std::size_t>(std::max(positions, 1)));
    Model3ExactIndex<3> index;
    index.Reserve(static_cast<std::size_t>(positions));
    m.normalCount = 0;
    for (int f = 0; f < faces; ++f) {
        Model3Face& face = m.faces[static_cast<std::size_t>(f)];
        if (face.cornerCount < 3) continue;
        for (int c = 0; c < face.cornerCount && c < 4; ++c) {
            Model3Corner& corner = face.corners[c];
            // Needs skinnedNormals already filled and corner positions that are valid indices into
            // it.
            const Vec3& n = m.skinnedNormals[static_cast<std::size_t>(corner.position)];
            const float v[3] = {n.x, n.y, n.z};
            int found = index.Find(v);
            if (found < 0) {
                found = m.normalCount++;
                if (m.normals.size() <= static_cast<std::size_t>(found))
                    m.normals.resize(static_cast<std::size_t>(found) + 1);
                m.normals[static_cast<std::size_t>(found)] = n;
                index.Add(v, found);
            }
            corner.normal = found;
        }
    }
}

}  // namespace

// The result is the plain mean and is not scaled back to unit length: faces with normals (1,0,0)
// and (0,1,0) leave (0.5,0.5,0) at a shared position. Both arrays must hold `count` entries.
void Model3_AverageFaceNormals(Model3& m, const Vec3* points, Vec3* normals, int count) {
    count = std::max(count, 0);
    if (tCounts.size() < static_cast<std::size_t>(count)) tCounts.resize(static_cast<std::size_t>(count));
    const int faces = FaceLimit(m);
    if (tFaces.size() < static_cast<std::size_t>(faces)) tFaces.resize(static_cast<std::size_t>(faces));
    // The calling thread's buffers, also when a worker runs a part.
    std::vector<FaceWork>& work = tFaces;
    std::vector<std::int32_t>& counts = tCounts;
    // First each face's normal, then each range of positions sums the faces in face order, so a
    // sum comes out the same however the work is split. Faces go in blocks that know the lowest and
    // highest position they add to, so a range skips the blocks that cannot reach it.
    const int blocks = (faces + kBlock - 1) / kBlock;
    // The block count is rounded up: 600 faces make 3 blocks, the last with 88 faces.
    if (tBlocks.size() < static_cast<std::size_t>(blocks)) tBlocks.resize(static_cast<std::size_t>(blocks));
    std::vector<std::pair<int, int>>& reach = tBlocks;
    // This loop counts blocks, not faces, so the threshold is converted too: 8192 / 256 = 32.
    Model3_ParallelFor(blocks, kParallelFaces / kBlock, [&](int firstBlock, int endBlock) {
        for (int b = firstBlock; b < endBlock; ++b) {
            // A block that adds nothing keeps this empty reach, and the highest of -1 makes each
            // range skip it.
            int lowest = count, highest = -1;
            for (int f = b * kBlock; f < std::min(faces, (b + 1) * kBlock); ++f) {
                Model3Face& face = m.faces[static_cast<std::size_t>(f)];
                FaceWork& w = work[static_cast<std::size_t>(f)];
                // Cleared first, so that a face leaving by one of the exits below adds nothing in
                // the second pass.
                w.corners = 0;
                if (face.cornerCount < 3) continue;
                const int i0 = face.corners[0].position, i1 = face.corners[1].position, i2 = face.corners[2].position;
                if (i0 < 0 || i0 >= count || i1 < 0 || i1 >= count || i2 < 0 || i2 >= count) {
                    face.normal = {0.0f, 0.0f, 0.0f};
                    continue;
                }
                Vec3 n;
                const bool valid = FaceNormal(points[i0], points[i1], points[i2], n);
                face.normal = n;
                if (!valid) continue;
                w.normal = n;
                // The plane comes from three corners, but a fourth receives the normal as well.
                // Its position is not tested here: one out of range merely widens the block's
                // reach and is dropped by the range test in the second pass.
                w.corners = std::min<int>(face.cornerCount, 4);
                for (int c = 0; c < w.corners; ++c) {
                    const int p = face.corners[c].position;
                    w.position[c] = p;
                    lowest = std::min(lowest, p);
                    highest = std::max(highest, p);
                }
            }
            reach[static_cast<std::size_t>(b)] = {lowest, highest};
        }
    });
    Model3_ParallelFor(count, kParallelPositions, [&](int begin, int end) {
        // Each range writes only its own slots of `normals` and `counts`, so the parts need no
        // lock.
        std::fill(normals + begin, normals + end, Vec3{0.0f, 0.0f, 0.0f});
        std::fill(counts.begin() + begin, counts.begin() + end, 0);
        for (int f = 0; f < faces; ++f) {
            if (f % kBlock == 0) {
                const std::pair<int, int>& r = reach[static_cast<std::size_t>(f / kBlock)];
                // `end` is exclusive: a block reaching from 300 to 700 is skipped by the range 0
                // to 300 and read by the range 300 to 600.
                if (r.second < begin || r.first >= end) {
                    // Stops on the block's last face, as the loop's own step adds one more: 256
                    // goes to 511, then 512.
                    f += kBlock - 1;
                    continue;
                }
            }
            const FaceWork& w = work[static_cast<std::size_t>(f)];
            for (int c = 0; c < w.corners; ++c) {
                const int p = w.position[c];
                if (p < begin || p >= end) continue;
                normals[p].x += w.normal.x;
                normals[p].y += w.normal.y;
                normals[p].z += w.normal.z;
                counts[static_cast<std::size_t>(p)] += 1;
            }
        }
        for (int p = begin; p < end; ++p) {
            const float k = static_cast<float>(counts[static_cast<std::size_t>(p)]);
            // A count of 0 leaves the zero vector and avoids dividing by it; a count of 1 is
            // already the mean.
            if (k > 1.0f) normals[p] = {normals[p].x / k, normals[p].y / k, normals[p].z / k};
        }
    });
}

// For a record that has not been through Model3_FinishRead yet; Model3_ReadZvp calls the second
// step directly.
bool Model3_ComputeNormals(Model3& m, bool editorHost) {
    Model3_FinishRead(m);
    Model3_ComputeNormalsAfterRead(m, editorHost);
    return true;
}

void Model3_ComputeNormalsAfterRead(Model3& m, bool editorHost) {
    Model3_AverageFaceNormals(m, m.positions.data(), m.skinnedNormals.data(), m.positionCount);
    // Must follow the averaging, whose output it indexes. In other cases the normal list and the
    // corners' normal indices stay as they were.
    if (editorHost || m.vbType == 8) RebuildNormalList(m);
}
