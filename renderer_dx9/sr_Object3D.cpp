/*
 * Implements the behaviour all the renderer's scene objects share: lifetime, materials, face
 * counts and the parent-child tree. Children hang off FirstChild as a sibling chain linked through
 * the objects' own list links, and each child points back through Parent. Delete and the
 * destructor both take objects out of the renderer's registry before freeing them, and both tear
 * down the subtree, so deleting a root removes its whole tree.
 */
#include "sr_Object3D.h"

#include <new>

#include "sr_Canvas3D.h"

// Scale starts at 1 on each axis, the depth mode at test and write, and the object starts visible
// with fog.
sr_Object3D::sr_Object3D()
    : Position(0, 0, 0, 0), FaceCounts(nullptr), FaceCountNum(0), Yaw(0), Pitch(0), Roll(0), ZMode(ZMODE_TEST_WRITE),
      Renderer(nullptr), Visible(1), Fog(1), FirstChild(nullptr), Parent(nullptr) {
    Scale.Set(1, 1, 1);
    Name[0] = 0;
}

sr_Object3D::~sr_Object3D() {
    // An object destroyed without Delete still leaves the registry, so that no registry node outlives it.
    if (Renderer) {
        sr_Canvas3D* r = Renderer;
        Renderer = nullptr;
        r->RemoveObject(this);
    }
    if (Parent) Parent->RemoveChild(this);
    // Children are finished with Delete, which deregisters each of them and frees its own subtree.
    for (sr_Object3D* child = FirstChild; child;) {
        sr_Object3D* next = static_cast<sr_Object3D*>(child->GetNext());
        RemoveChild(child);
        child->Delete();
        child = next;
    }
    FirstChild = nullptr;
    delete[] FaceCounts;
    FaceCounts = nullptr;
    FaceCountNum = 0;
    // The material nodes after the head, which AddMaterial allocated, are deleted from the first
    // one on; the head itself is a member.
    if (sr_List* more = Material.GetNext()) more->DeleteFromHere();
}

int sr_Object3D::AddValue(sr_ListValue) { return -1; }
int sr_Object3D::AppendValue(sr_ListValue) { return -1; }

// Direct children are deregistered here, and grandchildren later, when each child's destructor
// runs Delete on them. Renderer is cleared before delete this, so the destructor does not remove
// the object a second time.
void sr_Object3D::Delete() {
    if (Renderer) {
        Renderer->RemoveObject(this);
        for (sr_Object3D* c = FirstChild; c; c = static_cast<sr_Object3D*>(c->GetNext())) {
            if (c->Renderer) Renderer->RemoveObject(c);
            c->Renderer = nullptr;
        }
        Renderer = nullptr;
    }
    // Each child is taken out of the chain before it is destroyed; the next one is read first.
    for (sr_Object3D* child = FirstChild; child;) {
        sr_Object3D* next = static_cast<sr_Object3D*>(child->GetNext());
        RemoveChild(child);
        delete child;
        child = next;
    }
    FirstChild = nullptr;
    delete this;
}

void sr_Object3D::SetMaterial(sr_Material* material) {
    if (!material) return;
    sr_Material copy(*material);
    Material.Assign(copy);
}

// Appends a deep copy; the copy is freed again if the list rejects it.
int sr_Object3D::AddMaterial(sr_Material* material) {
    if (!material) return -1;
    sr_Material* m = new (std::nothrow) sr_Material;
    if (!m) return -1;
    m->Assign(*material);
    const int r = Material.Append(m);
    if (r != 1) delete m;
    return r;
}

// Any previous counts are dropped first. An n of 0 clears them and returns 1; a negative n or null
// counts return -1.
int sr_Object3D::SetFaceCounts(int* counts, int n) {
    delete[] FaceCounts;
    FaceCounts = nullptr;
    FaceCountNum = 0;
    if (n <= 0 || !counts) return n == 0 ? 1 : -1;
    FaceCounts = new (std::nothrow) int[n];
    if (!FaceCounts) return -1;
    for (int i = 0; i < n; ++i) FaceCounts[i] = counts[i];
    FaceCountNum = n;
    return 1;
}

bool sr_Object3D::IsTranslucent() {
    for (sr_List* m = &Material; m; m = m->GetNext())
        if (static_cast<sr_Material*>(m)->BlendMode != 0) return true;
    return false;
}

void sr_Object3D::EnableObjectFog(unsigned char flag) { Fog = flag; }

int sr_Object3D::AddChild(sr_Object3D* child) {
    if (!child) return -1;
    // An object cannot become its own child or the child of one of its descendants: the chain would close.
    for (sr_Object3D* a = this; a; a = a->Parent)
        if (a == child) return -1;
    if (child->Parent) child->Parent->RemoveChild(child);
    if (!FirstChild)
        FirstChild = child;
    else
        FirstChild->Append(child);
    child->Parent = this;
    return 1;
}

int sr_Object3D::RemoveChild(sr_Object3D* child) {
    if (!child || child->Parent != this) return -1;
    if (FirstChild == child) FirstChild = static_cast<sr_Object3D*>(child->GetNext());
    child->Unlink();
    // The child leaves with clean links, so that it can join another chain.
    child->m_next = nullptr;
    child->m_prev = nullptr;
    child->Parent = nullptr;
    return 1;
}

// A scale of (2,1,1) under a parent of (3,3,3) gives (6,3,3).
void sr_Object3D::GetWorldScale(sr_Vector* out) {
    if (!out) return;
    sr_Vector s(Scale.x, Scale.y, Scale.z, Scale.w);
    for (sr_Object3D* p = Parent; p; p = p->Parent)
        s = sr_Vector(s.x * p->Scale.x, s.y * p->Scale.y, s.z * p->Scale.z, s.w * p->Scale.w);
    out->Set4(s.x, s.y, s.z, s.w);
}
