/*
 * Answers collision queries by narrowing a sector tree to the leaves a line, point, sphere, box or
 * atomic's bounding sphere reaches, then testing what those leaves hold. Triangle queries go on
 * through each leaf's collision tree to exact triangle tests, while atomic queries compare
 * bounding spheres. A separate query moves the shape into one atomic's space and tests its mesh
 * triangle by triangle. Hits go straight to the caller's callback, whose null result travels back
 * through the walks as false and ends the query. A stopped query still returns its world or
 * atomic; null means the query was refused.
 */
#include "engine/world/intersect.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/core/bytes.h"
#include "engine/core/link.h"
#include "engine/core/matrix.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/world.h"
#include "engine/world/world_plugin.h"

namespace {

// Compared with a determinant that is twice the triangle's area times the cosine of the line's
// angle to its normal, so it depends on size as well as tilt: a triangle with two perpendicular
// sides of 0.0005, met head on, gives 2.5e-7 and is passed over.
constexpr float kEdgeOnLimit = 1e-6f;

// Relies on x, y and z being consecutive floats; `axis` must be 0 to 2 and is not checked.
float& At(TvV3d& v, int axis) {
    return (&v.x)[axis];
}
float At(const TvV3d& v, int axis) {
    return (&v.x)[axis];
}
// The sign of the type decides which struct a node may be cast to: negative for a world sector,
// otherwise a plane sector. Test it before either cast.
bool IsLeaf(const TpSector* s) {
    return s->type < 0;
}
// Types 0, 4 and 8 give axes 0, 1 and 2; the remainder keeps the index inside the vector for
// larger types.
int PlaneAxis(const TpPlaneSector* p) {
    return (p->type >> 2) % 3;
}

// The query line: start, unit direction and length.
struct Ray {
    TvV3d start;
    TvV3d dir;
    float length;
};
// Keeps the length that normalising returns, so a distance along `dir` can be turned back into a
// fraction of the line: (0,0,0) to (0,0,10) gives direction (0,0,1) and length 10.
Ray MakeRay(const TvV3d& start, const TvV3d& end) {
    Ray r{start, TvV3dSub(end, start), 0};
    r.length = TvV3dNormalize(&r.dir, &r.dir);
    return r;
}

// Single-sided line test: the fraction of the line at the hit, or a negative value for none.
float LineTriangle(const Ray& r, const TvV3d& a, const TvV3d& b, const TvV3d& c) {
    // The determinant and the barycentric coordinates stay undivided: u, v and t below are all
    // scaled by `det`, so the bounds are scaled too and the one division waits for a certain hit.
    const TvV3d e1 = TvV3dSub(b, a), e2 = TvV3dSub(c, a);
    const TvV3d p = TvV3dCross(r.dir, e2);
    const float det = TvV3dDot(e1, p);
    // `det` is positive only when the line runs against the normal of a, b, c, which makes the
    // test single-sided. The negated comparison also turns away a NaN.
    if (!(det > kEdgeOnLimit)) return -1;
    const TvV3d s = TvV3dSub(r.start, a);
    const float u = TvV3dDot(s, p);
    if (u < 0 || u > det) return -1;
    const TvV3d q = TvV3dCross(s, e1);
    const float v = TvV3dDot(r.dir, q);
    if (v < 0 || u + v > det) return -1;
    const float t = TvV3dDot(e2, q);
    // `t` is the distance along the unit direction times `det`. With det 2, length 10 and t 8, the
    // hit passes because 8 is at most 20, and the result is 8 / 20 = 0.4.
    if (t < 0 || t > det * r.length) return -1;
    return r.length > 0 ? t / (det * r.length) : 0;
}

// Clamping keeps the nearest point on the segment, and a segment of no length falls back to `a`.
// For a (0,0,0), b (10,0,0) and p (13,4,0), t is 1.3 clamped to 1, which leaves (3,4,0) and 25.
float SegmentDistanceSquared(const TvV3d& p, const TvV3d& a, const TvV3d& b) {
    const TvV3d ab = TvV3dSub(b, a), ap = TvV3dSub(p, a);
    const float len2 = TvV3dDot(ab, ab);
    const float t = len2 > 0 ? std::clamp(TvV3dDot(ap, ab) / len2, 0.0f, 1.0f) : 0.0f;
    const TvV3d d = TvV3dSub(ap, TvV3dScale(ab, t));
    return TvV3dDot(d, d);
}

// Sphere test: true on a hit, with the centre's height above the plane over the radius.
bool SphereTriangle(const TvSphere& s, const TvV3d& a, const TvV3d& b, const TvV3d& c,
                    float* distance) {
    const float r = s.radius;
    // Cheap rejection first: if all three corners lie beyond the sphere's extent on the same side
    // of one axis, nothing can touch.
    for (int k = 0; k < 3; k++) {
        const float m = At(s.center, k);
        if (At(a, k) > m + r && At(b, k) > m + r && At(c, k) > m + r) return false;
        if (At(a, k) < m - r && At(b, k) < m - r && At(c, k) < m - r) return false;
    }
    TvV3d n = TvV3dCross(TvV3dSub(b, a), TvV3dSub(c, a));
    // Corners in one line or at one point have no plane to measure from, so such a triangle counts
    // as no hit.
    if (TvV3dNormalize(&n, &n) <= 0) return false;
    const float h = TvV3dDot(TvV3dSub(s.center, a), n);
    // The height is signed, so the reported distance runs from -1 to 1: with radius 2, a centre 1
    // unit behind the plane gives -0.5. It is written before the overlap is settled and means
    // something only when the function returns true.
    if (std::fabs(h) > r) return false;
    *distance = r > 0 ? h / r : 0;
    // Lengths are compared squared from here on, which saves the square roots.
    const float r2 = r * r;
    for (const TvV3d* v : {&a, &b, &c}) {
        const TvV3d d = TvV3dSub(s.center, *v);
        if (TvV3dDot(d, d) <= r2) return true;
    }
    // The centre's projection inside the triangle: on the inner side of all three edges.
    const TvV3d p = TvV3dSub(s.center, TvV3dScale(n, h));
    const TvV3d* v[3] = {&a, &b, &c};
    bool inside = true;
    for (int i = 0; i < 3 && inside; i++) {
        const TvV3d edge = TvV3dSub(*v[(i + 1) % 3], *v[i]);
        // The edge crossed with the vector to the point follows the normal when the point is on
        // the inner side. Zero is accepted, so a projection exactly on an edge is inside.
        inside = TvV3dDot(TvV3dCross(edge, TvV3dSub(p, *v[i])), n) >= 0;
    }
    if (inside) return true;
    // Still needed when the projection falls outside and no corner is in reach: the sphere may
    // overlap the middle of a long edge.
    for (int i = 0; i < 3; i++)
        if (SegmentDistanceSquared(s.center, *v[i], *v[(i + 1) % 3]) <= r2) return true;
    return false;
}

// Triangle against an axis-aligned box by separating axes: the box's three axes, the
// triangle's normal and the nine edge cross products.
bool BoxTriangle(const TvBBox& box, const TvV3d& a, const TvV3d& b, const TvV3d& c) {
    // Moving the triangle relative to the box's centre makes the box's projection on any axis
    // symmetric, from -reach to reach, so one number describes it.
    const TvV3d centre = TvV3dScale(TvV3dAdd(box.sup, box.inf), 0.5f);
    const TvV3d half = TvV3dScale(TvV3dSub(box.sup, box.inf), 0.5f);
    const TvV3d v[3] = {TvV3dSub(a, centre), TvV3dSub(b, centre), TvV3dSub(c, centre)};
    // Projects the three corners on the axis and looks for a gap to the box. The comparisons are
    // strict, so touching counts as overlap. A zero axis, as parallel edges give, projects
    // everything to 0 and separates nothing, so it needs no special case.
    auto separates = [&](const TvV3d& axis) {
        float lo = TvV3dDot(v[0], axis), hi = lo;
        for (int i = 1; i < 3; i++) {
            const float d = TvV3dDot(v[i], axis);
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        const float reach =
            half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
        return lo > reach || hi < -reach;
    };
    const TvV3d axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const TvV3d& axis : axes)
        if (separates(axis)) return false;
    const TvV3d edges[3] = {TvV3dSub(v[1], v[0]), TvV3dSub(v[2], v[1]), TvV3dSub(v[0], v[2])};
    if (separates(TvV3dCross(edges[0], edges[1]))) return false;
    for (const TvV3d& axis : axes)
        for (const TvV3d& edge : edges)
            if (separates(TvV3dCross(axis, edge))) return false;
    // No axis left a gap, which for two convex shapes proves that they overlap.
    return true;
}

// The normal follows the order a, b, c, the same facing that LineTriangle accepts. The result
// stores the corner pointers themselves, so it is valid only as long as the vertices they point
// to.
TpCollisionTriangle MakeTriangle(TvV3d* a, TvV3d* b, TvV3d* c, int32_t index) {
    TpCollisionTriangle t{TvV3dCross(TvV3dSub(*b, *a), TvV3dSub(*c, *a)), *a, index, {a, b, c}};
    TvV3dNormalize(&t.normal, &t.normal);
    return t;
}

// A query's walk state: the caller's record, data and whether a callback asked to stop.
struct Query {
    TpIntersection* intersection;
    void* data;
    bool stopped = false;
};

// ---- Sector tree walks ----------------------------------------------------------------------

// The part of the segment a-b whose coordinate on `axis` is at most (`below`) or at least
// `limit`; false when none is.
bool Clip(TvV3d& a, TvV3d& b, int axis, float limit, bool below) {
    const float sa = At(a, axis) - limit, sb = At(b, axis) - limit;
    const bool aIn = below ? sa <= 0 : sa >= 0;
    const bool bIn = below ? sb <= 0 : sb >= 0;
    if (aIn && bIn) return true;
    if (!aIn && !bIn) return false;
    // One end is in and the other out, so the two signed distances differ and the division is
    // defined. From 2 to 10 with limit 4 they are -2 and 6, giving t = 0.25 and a cut at 4.
    const float t = sa / (sa - sb);
    TvV3d cut = TvV3dAdd(a, TvV3dScale(TvV3dSub(b, a), t));
    // Set exactly, since rounding could leave the cut slightly off the plane. The cut then
    // replaces whichever end was outside.
    At(cut, axis) = limit;
    (aIn ? b : a) = cut;
    return true;
}

// Leaves a line reaches, nearest first; `visit` returns false to stop.
template <typename F> void ForLineLeaves(TpSector* root, const TpLine& line, F visit) {
    // Each pending node carries its own part of the line, so deeper splits are compared with that
    // part and not with the whole line.
    struct Piece {
        TpSector* node;
        TvV3d a, b;
    };
    TpSectorWalk<Piece> pending;
    if (root) pending.Push({root, line.start, line.end});
    while (!pending.Empty()) {
        Piece piece = pending.Pop();
        if (IsLeaf(piece.node)) {
            if (!visit(reinterpret_cast<TpWorldSector*>(piece.node))) return;
            continue;
        }
        auto* p = reinterpret_cast<TpPlaneSector*>(piece.node);
        const int k = PlaneAxis(p);
        const float sa = At(piece.a, k), sb = At(piece.b, k);
        // The left child extends up to `leftValue` and the right child starts at `rightValue`. A
        // piece wholly short of one child's limit goes uncut to the other.
        if (sa < p->rightValue && sb < p->rightValue) {
            pending.Push({p->leftChild, piece.a, piece.b});
        } else if (sa > p->leftValue && sb > p->leftValue) {
            pending.Push({p->rightChild, piece.a, piece.b});
        } else {
            // Each child gets its own clipped copy, because the two ranges may overlap. With
            // leftValue 5 and rightValue 4, a line from 0 to 10 gives 0 to 5 on the left and 4 to
            // 10 on the right; the stretch from 4 to 5 is walked in both.
            Piece low{p->leftChild, piece.a, piece.b}, high{p->rightChild, piece.a, piece.b};
            const bool hasLow = Clip(low.a, low.b, k, p->leftValue, true);
            const bool hasHigh = Clip(high.a, high.b, k, p->rightValue, false);
            const bool startLow = sa < p->value || (sa == p->value && sb >= sa);
            // The child on the start's side is visited first, so it is pushed last.
            if (startLow) {
                if (hasHigh) pending.Push(high);
                if (hasLow) pending.Push(low);
            } else {
                if (hasLow) pending.Push(low);
                if (hasHigh) pending.Push(high);
            }
        }
    }
}

// The leaf holding a point.
TpWorldSector* LeafHolding(TpSector* node, const TvV3d& point) {
    // A point exactly on the split goes right. The world's bounds are not checked, so a point
    // outside them still ends in some leaf; the result is null only if the root or a child on the
    // way is null.
    while (node && !IsLeaf(node)) {
        auto* p = reinterpret_cast<TpPlaneSector*>(node);
        node = At(point, PlaneAxis(p)) < p->value ? p->leftChild : p->rightChild;
    }
    return reinterpret_cast<TpWorldSector*>(node);
}

TvBBox SphereBox(const TvSphere& s) {
    const float r = s.radius;
    // The upper corner comes first in the box, then the lower one.
    return {{s.center.x + r, s.center.y + r, s.center.z + r},
            {s.center.x - r, s.center.y - r, s.center.z - r}};
}

// ---- Collision trees of leaves --------------------------------------------------------------

// A collision tree is stored in 384 bytes: nodes 1 to 127, at most 7 levels.
constexpr size_t kMaxTreeNode = 127;
// Each level leaves at most one sibling waiting, so seven levels never have more than 8 entries
// pending, within the 16 given here.
template <typename T> using TreeWalk = TvWalkStack<T, 16>;

// Unpacked form of one stored node. A split node can hold triangles of its own as well, so `first`
// and `count` apply to both kinds; `axis` and `value` matter only when `split` is set.
struct TreeNode {
    bool split;
    int axis;
    float value;
    int first, count;
};
TreeNode Node(const TpWorldSector* leaf, size_t i) {
    // Three bytes per node, with slot 0 unused so that the children of node i are 2i and 2i + 1.
    // The caller must keep i within kMaxTreeNode.
    const auto* b = static_cast<const uint8_t*>(leaf->collisionTree) + 3 * i;
    TreeNode n{(b[0] & 0x80) != 0, ((b[0] >> 3) & 12) >> 2, 0, b[2], b[0]};
    // In a split node the first byte packs the split bit, two axis bits and a five-bit count: 0xA2
    // means split, axis 1, 2 triangles. The split position is not stored but read from the leaf
    // vertex that the second byte names. Without a split, the whole first byte is the count.
    if (n.split) {
        n.count = b[0] & 0x1F;
        n.value = At(leaf->vertices[b[1]], n.axis);
    }
    return n;
}

// Tests the triangles held at a node; false when the callback stopped the query.
template <typename Test> bool TestNode(TpWorldSector* leaf, const TreeNode& n, Test test) {
    // The extra bound on `numTriangles` keeps a node's range from running past the leaf's triangle
    // array.
    for (int i = n.first; i < n.first + n.count && i < leaf->numTriangles; i++) {
        const TpSectorTriangle& t = leaf->triangles[i];
        if (!test(i, &leaf->vertices[t.vertex[0]], &leaf->vertices[t.vertex[1]],
                  &leaf->vertices[t.vertex[2]]))
            return false;
    }
    return true;
}

// Line through a leaf's collision tree: the segment is cut at each split it crosses.
template <typename Test> bool LineThroughTree(TpWorldSector* leaf, const TpLine& line, Test test) {
    struct Piece {
        size_t node;
        TvV3d a, b;
    };
    TreeWalk<Piece> pending;
    pending.Push({1, line.start, line.end});
    while (!pending.Empty()) {
        Piece piece = pending.Pop();
        if (piece.node > kMaxTreeNode) continue;
        const TreeNode n = Node(leaf, piece.node);
        // A node's own triangles are tested before either child, so hits arrive roughly, not
        // strictly, from near to far. The cut pieces only steer the walk; the test itself works on
        // the full line.
        if (!TestNode(leaf, n, test)) return false;
        if (!n.split) continue;
        const float da = At(piece.a, n.axis) - n.value, db = At(piece.b, n.axis) - n.value;
        const size_t nearChild = da < 0 ? 2 * piece.node : 2 * piece.node + 1;
        const size_t farChild = da < 0 ? 2 * piece.node + 1 : 2 * piece.node;
        // The signs differ when the split lies between the ends. With the split at 4, a at 1 and b
        // at 7, da is -3 and db is 3, so the cut is halfway. The near part is pushed last and
        // therefore taken first.
        if ((da < 0) != (db < 0) && da != db) {
            const TvV3d cut =
                TvV3dAdd(piece.a, TvV3dScale(TvV3dSub(piece.b, piece.a), da / (da - db)));
            pending.Push({farChild, cut, piece.b});
            pending.Push({nearChild, piece.a, cut});
        } else {
            pending.Push({nearChild, piece.a, piece.b});
        }
    }
    return true;
}

// A box through a leaf's collision tree: lower child below the split, upper above it.
template <typename Test> bool BoxThroughTree(TpWorldSector* leaf, const TvBBox& box, Test test) {
    TreeWalk<size_t> pending;
    pending.Push(1);
    while (!pending.Empty()) {
        const size_t i = pending.Pop();
        if (i > kMaxTreeNode) continue;
        const TreeNode n = Node(leaf, i);
        if (!TestNode(leaf, n, test)) return false;
        if (!n.split) continue;
        // A box spanning the split goes down both sides: 2 to 6 with a split at 4 visits both
        // children, while 5 to 6 visits only the upper one.
        if (At(box.sup, n.axis) > n.value) pending.Push(2 * i + 1);
        if (At(box.inf, n.axis) < n.value) pending.Push(2 * i);
    }
    return true;
}

// Shared by the three world queries, which return null when it fails. The checks run in order and
// stop at the first failure.
bool WorldQueryReady(TpWorld* world, TpIntersection* intersection, const void* callback) {
    return TpCheck(TpWorldModule, world) && TpCheck(TpWorldModule, intersection) &&
           TpCheck(TpWorldModule, callback);
}

} // namespace

TpWorld* TpWorldForAllTriangleIntersections(TpWorld* world, TpIntersection* intersection,
                                            TpWorldTriangleIntersectionCallBack callback,
                                            void* data) {
    if (!WorldQueryReady(world, intersection, reinterpret_cast<const void*>(callback)))
        return nullptr;
    Query q{intersection, data};
    // Set by each leaf visitor before it walks the leaf's tree, so that `report` can hand the
    // callback the sector a triangle belongs to.
    TpWorldSector* current = nullptr;
    auto report = [&](int32_t index, TvV3d* a, TvV3d* b, TvV3d* c, float distance) {
        // Lives only for this call: a callback that wants to keep the hit must copy it. The index
        // counts within the current leaf, not the whole world.
        TpCollisionTriangle t = MakeTriangle(a, b, c, index);
        q.stopped = callback(intersection, current, &t, distance, data) == nullptr;
        return !q.stopped;
    };
    switch (intersection->type) {
    case kTpIntersectLine: {
        // Copied, so a callback that writes to the intersection record does not move the line
        // under the running walk.
        const TpLine line = intersection->t.line;
        const Ray ray = MakeRay(line.start, line.end);
        ForLineLeaves(world->root, line, [&](TpWorldSector* leaf) {
            // A leaf without a collision tree yields no triangles; returning true lets the walk go
            // on to the next one.
            if (!leaf->collisionTree) return true;
            current = leaf;
            return LineThroughTree(leaf, line, [&](int32_t i, TvV3d* a, TvV3d* b, TvV3d* c) {
                const float d = LineTriangle(ray, *a, *b, *c);
                // A miss must give true here, since false means stop; only a hit reaches the
                // callback.
                return d < 0 || report(i, a, b, c, d);
            });
        });
        return world;
    }
    case kTpIntersectSphere:
    case kTpIntersectAtomic: {
        TvSphere s;
        if (intersection->type == kTpIntersectSphere) {
            s = intersection->t.sphere;
        } else {
            // The atomic stands in as its world bounding sphere; its own triangles play no part in
            // this query.
            if (!TpCheck(TpAtomicModule, intersection->t.atomic)) return nullptr;
            s = *TpAtomicGetWorldBoundingSphere(intersection->t.atomic);
        }
        const TvBBox box = SphereBox(s);
        TpWorldForLeavesReached(world->root, box, [&](TpWorldSector* leaf) {
            if (!leaf->collisionTree) return true;
            current = leaf;
            return BoxThroughTree(leaf, box, [&](int32_t i, TvV3d* a, TvV3d* b, TvV3d* c) {
                float d = 0;
                return !SphereTriangle(s, *a, *b, *c, &d) || report(i, a, b, c, d);
            });
        });
        return world;
    }
    case kTpIntersectBox: {
        const TvBBox box = intersection->t.box;
        if (box.inf.x < 0 || box.inf.y < 0 || box.inf.z < 0) {
            TpWorldError(E_TP_LIGHTBELOWZERO);
            return nullptr;
        }
        TpWorldForLeavesReached(world->root, box, [&](TpWorldSector* leaf) {
            if (!leaf->collisionTree) return true;
            current = leaf;
            return BoxThroughTree(leaf, box, [&](int32_t i, TvV3d* a, TvV3d* b, TvV3d* c) {
                // The box test yields no measure of depth, so the callback gets a distance of 0
                // for each hit.
                return !BoxTriangle(box, *a, *b, *c) || report(i, a, b, c, 0);
            });
        });
        return world;
    }
    default: TpWorldError(E_TP_INTERSECTIONTYPE); return nullptr;
    }
}

TpWorld* TpWorldForAllSectorIntersections(TpWorld* world, TpIntersection* intersection,
                                          TpWorldSectorIntersectionCallBack callback, void* data) {
    if (!WorldQueryReady(world, intersection, reinterpret_cast<const void*>(callback)))
        return nullptr;
    auto visit = [&](TpWorldSector* leaf) { return callback(intersection, leaf, data) != nullptr; };
    switch (intersection->type) {
    case kTpIntersectLine: ForLineLeaves(world->root, intersection->t.line, visit); return world;
    case kTpIntersectPoint:
        // A point lies in one leaf at most, so there is nothing left to stop and the callback's
        // answer is ignored.
        if (TpWorldSector* leaf = LeafHolding(world->root, intersection->t.point)) visit(leaf);
        return world;
    case kTpIntersectSphere:
        // A negative radius would turn the box inside out, with its upper corner below its lower
        // one.
        if (intersection->t.sphere.radius < 0) {
            TpCommonError(E_TV_INVALIDPARAM, "Negative Sphere radius");
            return nullptr;
        }
        // The sphere's box decides which leaves are reached, so a leaf met only by a corner of
        // that box can be reported as well.
        TpWorldForLeavesReached(world->root, SphereBox(intersection->t.sphere), visit);
        return world;
    case kTpIntersectAtomic:
        if (!TpCheck(TpAtomicModule, intersection->t.atomic)) return nullptr;
        TpWorldForLeavesReached(
            world->root, SphereBox(*TpAtomicGetWorldBoundingSphere(intersection->t.atomic)), visit);
        return world;
    default: TpWorldError(E_TP_INTERSECTIONTYPE); return nullptr;
    }
}

TpWorld* TpWorldForAllAtomicIntersections(TpWorld* world, TpIntersection* intersection,
                                          TpWorldAtomicIntersectionCallBack callback, void* data) {
    if (!WorldQueryReady(world, intersection, reinterpret_cast<const void*>(callback)))
        return nullptr;
    // Atomics tied to several sectors are tested once per query: each keeps the stamp of the
    // last query that tested it.
    const uint16_t stamp = _TpWorldAdvanceQueryStamp();
    bool stopped = false;
    auto forAtomics = [&](TpWorldSector* leaf, auto test) {
        // The callback may move or destroy atomics of the sector, the next one included.
        TpForAllSectorTies(&leaf->collisionAtomics, [&](void* object) {
            auto* atomic = static_cast<TpAtomic*>(object);
            if (atomic->queryStamp == stamp) return true;
            // Stamped before the test, so an atomic that fails in one leaf is not tried again in
            // the next.
            atomic->queryStamp = stamp;
            float distance = 0;
            if (test(atomic, &distance))
                stopped = callback(intersection, leaf, atomic, distance, data) == nullptr;
            // Reads only the flag, because the callback may have destroyed the atomic by now.
            return !stopped;
        });
        return !stopped;
    };
    // Stays null except in an atomic query. The tests refer to this variable itself, so setting it
    // later, before the walk starts, is enough.
    const TpAtomic* self = nullptr;
    auto sphereTest = [&](const TvSphere& s) {
        // The sphere is captured by value, so the returned test does not depend on the one passed
        // in, which for a point query is a temporary.
        return [&, s](TpAtomic* atomic, float* distance) {
            if (atomic == self) return false;
            const TvSphere* w = TpAtomicGetWorldBoundingSphere(atomic);
            const float reach = s.radius + w->radius;
            const TvV3d d = TvV3dSub(w->center, s.center);
            const float d2 = TvV3dDot(d, d);
            // Spheres that merely touch do not count. With radii 3 and 2 and centres 4 apart, 16
            // is below 25 and the distance is 4 / 5 = 0.8.
            if (!(d2 < reach * reach)) return false;
            *distance = reach > 0 ? std::sqrt(d2) / reach : 0;
            return true;
        };
    };
    switch (intersection->type) {
    case kTpIntersectLine: {
        const TpLine line = intersection->t.line;
        const Ray ray = MakeRay(line.start, line.end);
        ForLineLeaves(world->root, line, [&](TpWorldSector* leaf) {
            return forAtomics(leaf, [&](TpAtomic* atomic, float* distance) {
                const TvSphere* s = TpAtomicGetWorldBoundingSphere(atomic);
                const TvV3d v = TvV3dSub(s->center, ray.start);
                // `proj` is how far along the line the centre's foot lies; v2 less its square is
                // the squared distance from the centre to the line.
                const float proj = TvV3dDot(v, ray.dir), v2 = TvV3dDot(v, v);
                const float r2 = s->radius * s->radius;
                // Avoids dividing by zero when the line's ends coincide.
                const float len = ray.length > 0 ? ray.length : 1;
                // A start inside the sphere is a hit whatever the direction, so the distance can
                // be negative when the centre lies behind the start.
                if (v2 < r2) {
                    *distance = proj / len;
                    return true;
                }
                // Otherwise the foot must lie on the line and within the radius of the centre.
                // With length 10, centre offset (6,0,2), direction (1,0,0) and radius 3, proj is 6
                // and 9 - (40 - 36) = 5, so it hits at 0.6. The distance marks the foot, not the
                // point where the line enters the sphere.
                if (proj < 0 || proj / len > 1 || r2 - (v2 - proj * proj) < 0) return false;
                *distance = proj / len;
                return true;
            });
        });
        return world;
    }
    case kTpIntersectPoint: {
        if (TpWorldSector* leaf = LeafHolding(world->root, intersection->t.point))
            forAtomics(leaf, sphereTest(TvSphere{intersection->t.point, 0}));
        return world;
    }
    case kTpIntersectSphere:
    case kTpIntersectAtomic: {
        TvSphere s;
        if (intersection->type == kTpIntersectSphere) {
            s = intersection->t.sphere;
        } else {
            if (!TpCheck(TpAtomicModule, intersection->t.atomic)) return nullptr;
            // Keeps the querying atomic from being reported as touching itself.
            self = intersection->t.atomic;
            s = *TpAtomicGetWorldBoundingSphere(intersection->t.atomic);
        }
        // The sphere must be filled in first, since the test takes a copy of it here.
        const auto test = sphereTest(s);
        TpWorldForLeavesReached(world->root, SphereBox(s),
                                [&](TpWorldSector* leaf) { return forAtomics(leaf, test); });
        return world;
    }
    default: TpWorldError(E_TP_INTERSECTIONTYPE); return nullptr;
    }
}

TpAtomic* TpAtomicForAllTriangleIntersections(TpAtomic* atomic, TpIntersection* intersection,
                                              TpAtomicTriangleIntersectionCallBack callback,
                                              void* data) {
    if (!TpCheck(TpAtomicModule, atomic) || !TpCheck(TpAtomicModule, intersection) ||
        !TpCheck(TpAtomicModule, reinterpret_cast<const void*>(callback)))
        return nullptr;
    const int32_t type = intersection->type;
    if (type != kTpIntersectLine && type != kTpIntersectSphere && type != kTpIntersectAtomic) {
        TpWorldError(E_TP_INTERSECTIONTYPE);
        return nullptr;
    }
    if (!atomic->object.frame) {
        TpWorldError(E_TP_ATOMICNOFRAME);
        return nullptr;
    }
    // Bringing the query into the atomic's space once saves transforming each vertex into the
    // world.
    TvMatrix inverse;
    TvMatrixInvert(&inverse, TvFrameGetLTM(atomic->object.frame));
    TpGeometry* g = atomic->geometry;
    // Nothing to test is not an error: the atomic is returned without a callback.
    if (!g || g->numMorphTargets <= 0) return atomic;

    // The query in the atomic's frame space.
    Ray ray{};
    TvSphere sphere{};
    if (type == kTpIntersectLine) {
        // Both ends are transformed before the direction and length are taken. An affine transform
        // keeps ratios along a line, so the hit fraction also holds for the world line.
        TvV3d ends[2] = {intersection->t.line.start, intersection->t.line.end};
        TvV3dTransformPoints(ends, ends, 2, &inverse);
        ray = MakeRay(ends[0], ends[1]);
    } else {
        if (type == kTpIntersectAtomic && !TpCheck(TpAtomicModule, intersection->t.atomic))
            return nullptr;
        sphere = type == kTpIntersectSphere
                     ? intersection->t.sphere
                     : *TpAtomicGetWorldBoundingSphere(intersection->t.atomic);
        TvV3dTransformPoints(&sphere.center, &sphere.center, 1, &inverse);
        // The radius grows by the longest axis of the inverse. An atomic scaled by 2 has inverse
        // axes of 0.5, so a world radius of 4 becomes 2. Under uneven scaling the largest factor
        // applies in all directions.
        const float scale = std::max(
            {TvV3dLength(&inverse.right), TvV3dLength(&inverse.up), TvV3dLength(&inverse.at)});
        sphere.radius *= scale;
    }

    // Vertices between the interpolator's morph targets.
    const TpInterpolator& in = atomic->interpolator;
    const int32_t count = g->numMorphTargets;
    const int32_t s = in.startMorphTarget, e = in.endMorphTarget;
    // Blending needs two different targets that both exist; otherwise the start target is used
    // alone, or target 0 if the start is out of range.
    const bool between = s != e && s >= 0 && e >= 0 && s < count && e < count;
    const int32_t base = s >= 0 && s < count ? s : 0;
    TvV3d* vertices = g->morphTargets[base].vertices;
    if (!vertices) return atomic;
    // Between two targets each triangle's corners are blended into local storage.
    const TvV3d* endVertices = between ? g->morphTargets[e].vertices : nullptr;
    // Weight of the end target: position 0.5 with recipTime 0.5 gives 0.25, a quarter of the way
    // from start to end.
    const float f = in.position * in.recipTime;
    // Reused for each triangle, so blended corners handed to the callback are overwritten by the
    // next one.
    TvV3d corners[3];
    for (int32_t i = 0; i < g->numTriangles; i++) {
        const TpTriangle& t = g->triangles[i];
        // A triangle naming a vertex beyond the array is skipped rather than read out of bounds.
        if (t.vertex[0] >= g->numVertices || t.vertex[1] >= g->numVertices ||
            t.vertex[2] >= g->numVertices)
            continue;
        // Without blending these point into the geometry's own vertices, which other atomics may
        // share, so a callback writing through them changes the mesh for all.
        TvV3d* a = &vertices[t.vertex[0]];
        TvV3d* b = &vertices[t.vertex[1]];
        TvV3d* c = &vertices[t.vertex[2]];
        if (endVertices) {
            TvV3d* ends[3] = {a, b, c};
            for (int k = 0; k < 3; k++) {
                const TvV3d& from = g->morphTargets[s].vertices[t.vertex[k]];
                const TvV3d& to = endVertices[t.vertex[k]];
                corners[k] = TvV3dAdd(from, TvV3dScale(TvV3dSub(to, from), f));
                ends[k] = &corners[k];
            }
            a = ends[0];
            b = ends[1];
            c = ends[2];
        }
        TpCollisionTriangle tri = MakeTriangle(a, b, c, i);
        // A zero normal marks a triangle without area, which has no facing to report.
        if (TvV3dDot(tri.normal, tri.normal) == 0) continue;
        float distance = 0;
        // The line test signals a miss with a negative value, the sphere test with false; both are
        // brought to one flag, and `distance` is meaningful only when it is set.
        const bool hit = type == kTpIntersectLine ? (distance = LineTriangle(ray, *a, *b, *c)) >= 0
                                                  : SphereTriangle(sphere, *a, *b, *c, &distance);
        if (hit && !callback(intersection, &tri, distance, data)) break;
    }
    return atomic;
}
