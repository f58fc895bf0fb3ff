/*
 * Sorts the triangles of a clump's atomics into grids of 4 x 4 x 4 cells, so that a sphere query
 * tests only the triangles listed near it. A block holds a header of part tags and offsets, then
 * one grid per atomic, each followed by its triangle lists. Blocks are built from the geometry or
 * read from a file, checked, and linked by pointing each tagged atomic at its grid inside the
 * block. The block must therefore outlive those links. Queries share g_query and the one-sided
 * switch, so one runs at a time.
 */
#include "game/objects/collision.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/file_interface.h"
#include "engine/core/memory.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "game/objects/modeltags.h"
#include "game/objects/utilities.h"
#include "platform/crt/crt.h"
#include "shell/errors.h"

namespace {

// The masks and shifts in BuildGrid, its loops to 64 and the x + 4y + 16z index of the query all
// assume four, so this cannot change alone.
constexpr int32_t kCellsPerAxis = 4;
constexpr size_t kBuildBuffer = 64000;
constexpr int32_t kReportedMax = 128;

// State of the running sphere query.
struct QueryState {
    TvV3d centre;
    float radius;
    // Triangles already returned by this query; one that overlaps several cells is listed in each
    // of them.
    int32_t reported[kReportedMax];
    int32_t numReported;
};

QueryState g_query;
// Stays in force for all later sphere tests until MV2SetCollisionTreeOneSided changes it.
int32_t g_oneSided = 0;

// The header as stored: the count, then 30 {part tag, grid offset} entries.
struct Entry {
    uint32_t tag;
    uint32_t offset;
};

// Assembles the value byte by byte, lowest first, so p needs no alignment: bytes 78 56 34 12 (hex)
// give 0x12345678.
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Entries start after the four-byte count and take eight bytes each, so entry 2 is at byte 20. The
// offset counts from the end of the header, not from the start of the block.
Entry GetEntry(const uint8_t* block, int32_t i) {
    const uint8_t* e = block + 4 + 8 * i;
    return {GetU32(e), GetU32(e + 4)};
}

// Unit normal whose direction follows the winding a, b, c. A triangle without area gives the zero
// vector instead of a division by zero.
TvV3d TriangleNormal(const TvV3d& a, const TvV3d& b, const TvV3d& c) {
    TvV3d n = TvV3dCross(TvV3dSub(b, a), TvV3dSub(c, a));
    const float length = std::sqrt(TvV3dDot(n, n));
    return length > 0.0f ? TvV3dScale(n, 1.0f / length) : TvV3d{0, 0, 0};
}

float Axis(const TvV3d& v, int32_t i) {
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

// Exact separating-axis test of a triangle against a closed box (centre, half sizes).
bool TriangleOverlapsBox(const TvV3d& boxCentre, const TvV3d& half, const TvV3d* tri,
                         const TvV3d& normal) {
    // Moving the box centre to the origin lets each test below compare the triangle's extent with
    // a plain plus or minus radius.
    const TvV3d v[3] = {TvV3dSub(tri[0], boxCentre), TvV3dSub(tri[1], boxCentre),
                        TvV3dSub(tri[2], boxCentre)};
    // The box's own axes.
    for (int32_t i = 0; i < 3; i++) {
        const float a = Axis(v[0], i), b = Axis(v[1], i), c = Axis(v[2], i);
        const float lo = std::fmin(a, std::fmin(b, c)), hi = std::fmax(a, std::fmax(b, c));
        // Strict comparisons keep a triangle that only touches a face, so one lying on a cell
        // border is listed on both sides.
        if (lo > Axis(half, i) || hi < -Axis(half, i)) return false;
    }
    // The triangle's plane.
    const float d = TvV3dDot(normal, v[0]);
    // The box's half extent along the normal: the box reaches the plane only if the plane's
    // distance from the centre is no greater. A zero normal passes here and leaves the decision to
    // the other axes.
    const float r =
        half.x * std::fabs(normal.x) + half.y * std::fabs(normal.y) + half.z * std::fabs(normal.z);
    if (std::fabs(d) > r) return false;
    // Edge x box-axis cross products.
    const TvV3d e[3] = {TvV3dSub(v[1], v[0]), TvV3dSub(v[2], v[1]), TvV3dSub(v[0], v[2])};
    const TvV3d axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const TvV3d& edge : e) {
        for (const TvV3d& u : axes) {
            // An edge parallel to the box axis gives a zero vector; all projections and rad are
            // then 0, so that axis rejects nothing.
            const TvV3d a = TvV3dCross(u, edge);
            const float p0 = TvV3dDot(a, v[0]), p1 = TvV3dDot(a, v[1]), p2 = TvV3dDot(a, v[2]);
            const float lo = std::fmin(p0, std::fmin(p1, p2));
            const float hi = std::fmax(p0, std::fmax(p1, p2));
            const float rad =
                half.x * std::fabs(a.x) + half.y * std::fabs(a.y) + half.z * std::fabs(a.z);
            if (lo > rad || hi < -rad) return false;
        }
    }
    return true;
}

// A growing build buffer from the engine's allocation hook.
struct Buffer {
    uint8_t* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;

    // Makes room without changing size, which the caller advances. Capacity doubles from 64000, so
    // a need of 150000 gives 256000. The data may move, so pointers into it must be taken after
    // the call; on failure the old data and capacity remain for the caller to free.
    bool Reserve(size_t bytes) {
        if (bytes <= capacity) return true;
        size_t grown = capacity ? capacity : kBuildBuffer;
        while (grown < bytes)
            grown *= 2;
        auto* p = static_cast<uint8_t*>(data ? TvRealloc(data, grown) : TvMalloc(grown));
        if (!p) return false;
        // Only the new tail is cleared, which also leaves unused header entries as zeros in the
        // file.
        std::memset(p + capacity, 0, grown - capacity);
        data = p;
        capacity = grown;
        return true;
    }
};

// Appends the grid of one atomic (from morph target 0) at the buffer's end.
bool BuildGrid(TpAtomic* atomic, Buffer& out) {
    const TpGeometry* geometry = TpAtomicGetGeometry(atomic);
    const TpMorphTarget* target = geometry ? TpGeometryGetMorphTarget(geometry, 0) : nullptr;
    const TvV3d* vertices = target ? TpMorphTargetGetVertices(target) : nullptr;
    // Without a geometry or vertices both counts become 0, and the atomic still gets a valid grid
    // with 64 empty cells.
    const int32_t numVertices = vertices ? TpGeometryGetNumVertices(geometry) : 0;
    const int32_t numTriangles = vertices ? TpGeometryGetNumTriangles(geometry) : 0;
    const TpTriangle* triangles = numTriangles ? TpGeometryGetTriangles(geometry) : nullptr;

    MV2CollisionGrid grid{};
    TvV3d lo{0, 0, 0}, hi{0, 0, 0};
    for (int32_t i = 0; i < numVertices; i++) {
        const TvV3d& v = vertices[i];
        if (i == 0) lo = hi = v;
        lo = {std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z)};
        hi = {std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z)};
    }
    // The margin gives a flat or empty mesh some thickness, so the reciprocals below do not divide
    // by zero. With no vertices the box runs from -0.01 to 0.01, a cell is 0.005 wide and the
    // reciprocal is 200.
    lo = TvV3dSub(lo, {0.01f, 0.01f, 0.01f});
    hi = TvV3dAdd(hi, {0.01f, 0.01f, 0.01f});
    const TvV3d size = TvV3dScale(TvV3dSub(hi, lo), 1.0f / kCellsPerAxis);
    grid.min[0] = lo.x, grid.min[1] = lo.y, grid.min[2] = lo.z;
    grid.max[0] = hi.x, grid.max[1] = hi.y, grid.max[2] = hi.z;
    grid.reciprocal[0] = 1.0f / size.x;
    grid.reciprocal[1] = 1.0f / size.y;
    grid.reciprocal[2] = 1.0f / size.z;
    const TvV3d half = TvV3dScale(size, 0.5f);

    // Exactly four cells per axis: the box is split in four whatever the rounding.
    auto overlaps = [&](int32_t cell, int32_t t) {
        // Undoes x + 4y + 16z: cell 27 is x 3, y 2, z 1, as 3 + 8 + 16 = 27. The sphere query
        // indexes cells the same way.
        const int32_t x = cell & 3, y = (cell >> 2) & 3, z = cell >> 4;
        const TvV3d centre{lo.x + size.x * (float(x) + 0.5f), lo.y + size.y * (float(y) + 0.5f),
                           lo.z + size.z * (float(z) + 0.5f)};
        const TpTriangle& tr = triangles[t];
        // A triangle naming a vertex that does not exist is left out of the lists rather than read
        // out of bounds.
        if (tr.vertex[0] >= numVertices || tr.vertex[1] >= numVertices ||
            tr.vertex[2] >= numVertices)
            return false;
        const TvV3d tri[3] = {vertices[tr.vertex[0]], vertices[tr.vertex[1]],
                              vertices[tr.vertex[2]]};
        return TriangleOverlapsBox(centre, half, tri, TriangleNormal(tri[0], tri[1], tri[2]));
    };

    // The first pass only counts, so the list size is known before memory is reserved. Each cell's
    // first is the running total: counts 3, 0 and 2 give firsts 0, 3 and 3.
    int32_t total = 0;
    for (int32_t cell = 0; cell < 64; cell++) {
        grid.cells[cell].first = total;
        for (int32_t t = 0; t < numTriangles; t++)
            grid.cells[cell].count += overlaps(cell, t);
        total += grid.cells[cell].count;
    }
    const size_t start = out.size;
    if (!out.Reserve(start + sizeof grid + size_t(total) * 4)) return false;
    std::memcpy(out.data + start, &grid, sizeof grid);
    // Taken after Reserve, which may have moved the buffer. This second pass must visit cells and
    // triangles in the order of the first, or the lists would not match the stored first and
    // count.
    uint8_t* list = out.data + start + sizeof grid;
    for (int32_t cell = 0; cell < 64; cell++)
        for (int32_t t = 0; t < numTriangles; t++)
            if (overlaps(cell, t)) {
                PutU32(list, uint32_t(t));
                list += 4;
            }
    out.size = start + sizeof grid + size_t(total) * 4;
    return true;
}

// The grid of an entry when it lies whole inside the block and its runs and triangle indices
// fit the atomic's geometry; null otherwise.
const MV2CollisionGrid* CheckedGrid(const uint8_t* block, int64_t size, Entry entry,
                                    TpAtomic* atomic) {
    // Sums are made in 64 bits so that a large stored offset cannot wrap round and pass the size
    // check. The offset must be a multiple of four because the grid and its list are read in place
    // as words.
    const int64_t start = int64_t(kMV2CollisionHeaderBytes) + entry.offset;
    if (entry.offset % 4 != 0 || start + int64_t(sizeof(MV2CollisionGrid)) > size) return nullptr;
    const auto* grid = reinterpret_cast<const MV2CollisionGrid*>(block + start);
    // Counts the words from the end of this grid to the end of the block, so a run is bounded by
    // the block and not by the start of the next grid.
    const int64_t listLength = (size - start - int64_t(sizeof(MV2CollisionGrid))) / 4;
    const TpGeometry* geometry = TpAtomicGetGeometry(atomic);
    const int64_t numTriangles = geometry ? TpGeometryGetNumTriangles(geometry) : 0;
    const uint32_t* list = MV2CollisionGridTriangles(grid);
    for (const MV2CollisionCell& cell : grid->cells) {
        if (cell.count < 0 || cell.first < 0 || int64_t(cell.first) + cell.count > listLength)
            return nullptr;
        // The query uses these numbers as triangle indices without checking them again, so an
        // index too large for this geometry, as from a file made for another model, is refused
        // here.
        for (int32_t i = 0; i < cell.count; i++)
            if (int64_t(list[cell.first + i]) >= numTriangles) return nullptr;
    }
    return grid;
}

// Gives -1 for a block shorter than its header or a count outside the table, so that Link can tell
// a bad block from one with no entries, which links successfully.
int32_t EntryCount(const uint8_t* block, int64_t size) {
    if (size < kMV2CollisionHeaderBytes) return -1;
    const int32_t n = int32_t(GetU32(block));
    return n >= 0 && n <= kMV2CollisionFileEntries ? n : -1;
}

// Links every entry of a block to the clump's atomics; false at the first entry that does not.
bool Link(uint8_t* block, int64_t size, TpClump* clump) {
    const int32_t n = EntryCount(block, size);
    if (n < 0) return false;
    for (int32_t i = 0; i < n; i++) {
        const Entry entry = GetEntry(block, i);
        TpAtomic* atomic = MV2FindAtomicByTag(clump, entry.tag);
        if (!atomic) return false;
        const MV2CollisionGrid* grid = CheckedGrid(block, size, entry, atomic);
        if (!grid) return false;
        // Atomics linked before a later entry fails keep their pointers, so a caller that frees
        // the block after a failure must clear them first.
        MV2AtomicSetCollData(atomic, const_cast<MV2CollisionGrid*>(grid));
    }
    return true;
}

// Each loaded block keeps its size in front of the file image.
struct BlockHeader {
    // The size is what Link checks offsets against when the block is linked again later. The pad
    // brings the header to 16 bytes, so the image behind it starts at a multiple of 16 from the
    // allocation.
    int64_t size;
    int64_t pad;
};

uint8_t* BlockData(void* block) {
    return static_cast<uint8_t*>(block) + sizeof(BlockHeader);
}

bool AlreadyReported(int32_t triangle) {
    for (int32_t i = 0; i < g_query.numReported; i++)
        if (g_query.reported[i] == triangle) return true;
    return false;
}

// First cell on an axis, from a position in cell units: 1.5 gives 1. Zero, negative values and NaN
// give 0; 4 or more gives 4, which leaves the loop no cell.
int32_t CellRangeLow(float v) {
    if (!(v > 0.0f)) return 0;
    return v >= float(kCellsPerAxis) ? kCellsPerAxis : int32_t(v);
}

// End of the range, one past the last cell: 1.5 gives 2, so cell 1 is included. A value just below
// zero still gives 1, because the conversion drops the fraction, and 3 or more gives 4.
int32_t CellRangeHigh(float v) {
    if (!(v > -1.0f)) return 0;
    return v >= float(kCellsPerAxis - 1) ? kCellsPerAxis : int32_t(v) + 1;
}

// A collision file read through the engine's file interface, or from the data folder itself
// when the interface does not have it: files are written beside the models even when the
// models come from a pack, whose prefix hides the folder.
struct CollisionFile {
    TvFileInterface* files = nullptr;
    void* handle = nullptr;
    FILE* disk = nullptr;

    static CollisionFile Open(const char* path) {
        CollisionFile f;
        f.files = TvEngineGetFileInterface();
        if (f.files && f.files->open) f.handle = f.files->open(path, "rb");
        // The disk file also goes into handle, so callers test handle alone, while disk tells the
        // other methods which way to read and close.
        if (!f.handle && (f.disk = PlatformOpenFile(path, "rb"))) f.handle = f.disk;
        return f;
    }
    // Gives -1 when the length cannot be found, which the reader treats as too short. On disk it
    // ends by seeking back to the start, where Read must begin.
    long Length() {
        if (!disk) return files->length ? files->length(handle) : -1;
        if (std::fseek(disk, 0, SEEK_END) != 0) return -1;
        const long length = std::ftell(disk);
        return std::fseek(disk, 0, SEEK_SET) == 0 ? length : -1;
    }
    size_t Read(void* buffer, size_t bytes) {
        return disk ? std::fread(buffer, 1, bytes, disk) : files->read(buffer, 1, bytes, handle);
    }
    void Close() {
        if (disk)
            std::fclose(disk);
        else
            files->close(handle);
    }
};

} // namespace

// Returns 1 only if the file was written in full and closed without error. The linked block is a
// separate result: it can be set when the file failed and stay null when the file succeeded. The
// caller then owns that block, which comes from TvMalloc.
int32_t MV2WriteCollisionFile(TpClump* clump, const char* path, void** linked) {
    if (linked) *linked = nullptr;
    TvFileInterface* files = TvEngineGetFileInterface();
    if (!files || !files->open || !clump) return 0;
    int32_t n = 0;
    for (TpAtomic* a = MV2GetFirstAtomic(clump); a; a = MV2GetNextAtomic(clump, a))
        n++;
    if (n >= kMV2CollisionFileEntries)
        MV2ErrorBox("Too many children for hierarchical collision tree");
    if (n > kMV2CollisionFileEntries) n = kMV2CollisionFileEntries;

    Buffer buffer;
    if (!buffer.Reserve(kBuildBuffer)) return 0;
    // Grids are appended after the header, whose count and entries are filled in place as the loop
    // goes.
    buffer.size = kMV2CollisionHeaderBytes;
    PutU32(buffer.data, uint32_t(n));
    int32_t i = 0;
    bool built = true;
    for (TpAtomic* a = MV2GetFirstAtomic(clump); a && i < n && built;
         a = MV2GetNextAtomic(clump, a), i++) {
        // Taken before BuildGrid appends, so it is where this atomic's grid will start; the first
        // atomic gets 0.
        const size_t offset = buffer.size - kMV2CollisionHeaderBytes;
        PutU32(buffer.data + 4 + 8 * i, MV2AtomicGetPartTag(a));
        PutU32(buffer.data + 8 + 8 * i, uint32_t(offset));
        built = BuildGrid(a, buffer);
    }
    int32_t result = 0;
    if (built) {
        if (void* file = files->open(path, "wb")) {
            result = files->write(buffer.data, 1, buffer.size, file) == buffer.size;
            if (files->close(file) != 0) result = 0;
        }
    }
    // The grids as a loaded block, linked to the clump, whether or not the file was written.
    void* block = built && linked ? TvMalloc(sizeof(BlockHeader) + buffer.size) : nullptr;
    if (block) {
        std::memcpy(BlockData(block), buffer.data, buffer.size);
        static_cast<BlockHeader*>(block)->size = int64_t(buffer.size);
        if (Link(BlockData(block), int64_t(buffer.size), clump)) {
            *linked = block;
        } else {
            // Clears every atomic of the clump before the block is freed, including any that
            // pointed at earlier collision data.
            for (TpAtomic* a = MV2GetFirstAtomic(clump); a; a = MV2GetNextAtomic(clump, a))
                MV2AtomicSetCollData(a, nullptr);
            TvFree(block);
        }
    }
    TvFree(buffer.data);
    return result;
}

// Returns a block the caller owns and must keep while the clump's atomics use it, or null if the
// file is missing, short, unreadable or does not fit the clump.
void* MV2ReadCollisionFile(const char* path, TpClump* clump) {
    if (!clump) return nullptr;
    CollisionFile file = CollisionFile::Open(path);
    if (!file.handle) return nullptr;
    const long length = file.Length();
    void* block = nullptr;
    if (length >= kMV2CollisionHeaderBytes) {
        block = TvMalloc(sizeof(BlockHeader) + size_t(length));
        // A short read would leave part of the block uninitialised, so it counts as a failure.
        if (block && file.Read(BlockData(block), size_t(length)) != size_t(length)) {
            TvFree(block);
            block = nullptr;
        }
    }
    file.Close();
    if (!block) return nullptr;
    static_cast<BlockHeader*>(block)->size = length;
    if (!Link(BlockData(block), length, clump)) {
        // Nothing may keep pointing into the block once it is freed.
        for (TpAtomic* a = MV2GetFirstAtomic(clump); a; a = MV2GetNextAtomic(clump, a))
            MV2AtomicSetCollData(a, nullptr);
        TvFree(block);
        return nullptr;
    }
    return block;
}

// Links a block from MV2ReadCollisionFile or MV2WriteCollisionFile to a clump with matching part
// tags and triangle counts, using the size kept in front of it. On failure the block is not freed
// and still belongs to the caller.
int32_t MV2LinkCollisionData(void* block, TpClump* clump) {
    if (!block || !clump) return 0;
    if (!Link(BlockData(block), static_cast<BlockHeader*>(block)->size, clump)) {
        MV2ErrorBox("Could not link collision file to clump");
        return 0;
    }
    return 1;
}

void MV2SetCollisionTreeOneSided(int32_t on) {
    g_oneSided = on;
}

// Tests the plane first, then corners, edges and the interior. The normal must have unit length
// and follow the winding a, b, c, because it serves both as a distance scale and as the sign of
// the inside test.
int32_t MV2SphereTouchesTriangle(const TvV3d* centre, float radius, const TvV3d* normal,
                                 const TvV3d* a, const TvV3d* b, const TvV3d* c) {
    const TvV3d& p = *centre;
    // Signed distance from the centre to the plane along the normal, negative when the centre is
    // in front. With the normal up, the plane at height 0 and the centre at height 2 it is -2.
    const float ahead = TvV3dDot(*normal, TvV3dSub(*a, p));
    // One-sided triangles ignore a sphere whose centre is on or behind the plane, even if the
    // sphere reaches through it.
    if (g_oneSided && ahead >= 0.0f) return 0;
    if (std::fabs(ahead) > radius) return 0;
    const float r2 = radius * radius;
    const TvV3d* v[3] = {a, b, c};
    for (const TvV3d* q : v) {
        const TvV3d d = TvV3dSub(*q, p);
        if (TvV3dDot(d, d) < r2) return 1;
    }
    for (int32_t i = 0; i < 3; i++) {
        const TvV3d& s = *v[i];
        const TvV3d e = TvV3dSub(*v[(i + 1) % 3], s);
        const float ee = TvV3dDot(e, e);
        // An edge without length would divide by zero; its end points were already tested above.
        if (ee <= 0.0f) continue;
        // Position of the nearest point along the edge, held to 0 to 1 so that it stays between
        // the corners. For an edge from (0,0,0) to (4,0,0) and a centre at (1,1,0), t is 4 / 16 =
        // 0.25, the point is (1,0,0) and the distance 1.
        float t = TvV3dDot(TvV3dSub(p, s), e) / ee;
        t = std::fmin(1.0f, std::fmax(0.0f, t));
        const TvV3d d = TvV3dSub(TvV3dAdd(s, TvV3dScale(e, t)), p);
        if (TvV3dDot(d, d) < r2) return 1;
    }
    // The centre's projection onto the plane inside all three edges.
    const TvV3d q = TvV3dAdd(p, TvV3dScale(*normal, ahead));
    // Reached when no corner or edge is within the radius, so the sphere can now only touch the
    // inside of the face. A negative sign puts the projection outside that edge.
    for (int32_t i = 0; i < 3; i++) {
        const TvV3d e = TvV3dSub(*v[(i + 1) % 3], *v[i]);
        if (TvV3dDot(TvV3dCross(e, TvV3dSub(q, *v[i])), *normal) < 0.0f) return 0;
    }
    return 1;
}

// The centre and radius are in the geometry's own space, as the vertices are used untransformed.
// Writes up to max hits, capped at kMV2CollisionMaxHits, in cell order and not by distance; an
// atomic without a grid gives 0. The hits point at the geometry's own vertices and hold only while
// those exist.
int32_t MV2CollisionTreeSphereQuery(TpAtomic* atomic, const TvV3d* centre, float radius,
                                    int32_t max, MV2TriangleHit* out) {
    const auto* grid = static_cast<const MV2CollisionGrid*>(MV2AtomicGetCollData(atomic));
    if (!grid || max <= 0) return 0;
    if (max > kMV2CollisionMaxHits) max = kMV2CollisionMaxHits;
    g_query.centre = *centre;
    g_query.radius = radius;
    g_query.numReported = 0;
    const float c[3] = {centre->x, centre->y, centre->z};
    int32_t lo[3], hi[3];
    for (int32_t i = 0; i < 3; i++) {
        if (c[i] + radius < grid->min[i] || c[i] - radius > grid->max[i]) return 0;
        // Cells covered by the sphere's bounding box. With min 0, cells 2 wide (reciprocal 0.5),
        // centre 3 and radius 1.5, the range is 0.75 to 2.25, so lo is 0, hi is 3 and cells 0 to 2
        // are visited.
        lo[i] = CellRangeLow((c[i] - radius - grid->min[i]) * grid->reciprocal[i]);
        hi[i] = CellRangeHigh((c[i] + radius - grid->min[i]) * grid->reciprocal[i]);
    }
    const TpGeometry* geometry = TpAtomicGetGeometry(atomic);
    TvV3d* vertices = TpMorphTargetGetVertices(TpGeometryGetMorphTarget(geometry, 0));
    const TpTriangle* triangles = TpGeometryGetTriangles(geometry);
    const uint32_t* list = MV2CollisionGridTriangles(grid);
    int32_t hits = 0;
    for (int32_t z = lo[2]; z < hi[2]; z++)
        for (int32_t y = lo[1]; y < hi[1]; y++)
            for (int32_t x = lo[0]; x < hi[0]; x++) {
                const MV2CollisionCell& cell = grid->cells[x + 4 * y + 16 * z];
                for (int32_t i = 0; i < cell.count; i++) {
                    const int32_t t = int32_t(list[cell.first + i]);
                    // Only hits are remembered; a triangle that missed is simply tested again in
                    // the next cell that lists it.
                    if (AlreadyReported(t)) continue;
                    const TpTriangle& tr = triangles[t];
                    TvV3d* a = &vertices[tr.vertex[0]];
                    TvV3d* b = &vertices[tr.vertex[1]];
                    TvV3d* d = &vertices[tr.vertex[2]];
                    const TvV3d normal = TriangleNormal(*a, *b, *d);
                    if (!MV2SphereTouchesTriangle(&g_query.centre, g_query.radius, &normal, a, b,
                                                  d))
                        continue;
                    g_query.reported[g_query.numReported++] = t;
                    out[hits].normal = normal;
                    out[hits].vertices[0] = a;
                    out[hits].vertices[1] = b;
                    out[hits].vertices[2] = d;
                    // Stops as soon as out is full, so a result equal to max may mean that further
                    // triangles touch the sphere.
                    if (++hits == max) return hits;
                }
            }
    return hits;
}
