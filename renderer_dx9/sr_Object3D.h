// The renderer's 3-D scene object. The renderer makes every one of them (sr_Canvas3D::CreateObject); the game moves,
// dresses and deletes them through the virtual operations below and the placement operations, which work on the
// fields directly. Layout and order of the virtual operations are shared by the game and the plug-in.
#pragma once
#include "sr_List.h"
#include "sr_Vector.h"
#include "sr_Material.h"

class sr_Canvas3D;

class sr_Object3D : public sr_List {
public:
    enum { NAME_SIZE = 256 };
    enum { ZMODE_NONE = 0, ZMODE_TEST_WRITE = 1, ZMODE_TEST = 2 };

    sr_Material Material;        // the first material, head of the object's material list
    sr_Vector Position;          // relative to the parent
    int* FaceCounts;             // triangles per material, in material order (owned)
    int FaceCountNum;
    float Yaw;                   // about y
    float Pitch;                 // about x
    float Roll;                  // about z
    sr_Vector Scale;
    int ZMode;                   // 0 no depth test or write, 1 test and write, 2 test only
    char Name[NAME_SIZE];
    sr_Canvas3D* Renderer;       // the renderer that registered the object, or null
    unsigned char Visible;
    unsigned char Fog;           // 0: drawn without fog
    sr_Object3D* FirstChild;     // the children form a sibling chain through their list links
    sr_Object3D* Parent;

    sr_Object3D();
    ~sr_Object3D() override;

    // A 3-D object is a payload node, never a value list.
    int AddValue(sr_ListValue value) override;
    int AppendValue(sr_ListValue value) override;
    // Takes the object and its children out of the renderer's registry and destroys the object with all its
    // descendants.
    void Delete() override;

    virtual int GetVertexCount() = 0;
    virtual int GetTriangleCount() = 0;
    virtual int GetVertex(int index, sr_Vector* out) = 0;
    virtual int GetTriangle(int index, int* out) = 0;
    virtual int GetNormal(int index, sr_Vector* out) = 0;
    virtual int GetUV(int index, sr_Vector* out) = 0;
    virtual int GetBoundsMax(sr_Vector* out) = 0;
    virtual int GetBoundsMin(sr_Vector* out) = 0;
    virtual int SetVertex(int index, sr_Vector* v) = 0;
    virtual int SetUVs(float* u, float* v, int start, int count) = 0;
    virtual int SetUV(int index, float u, float v) = 0;
    virtual void SetMaterial(sr_Material* material);
    virtual int AddMaterial(sr_Material* material);
    virtual int SetFaceCounts(int* counts, int n);
    virtual bool IsTranslucent();
    virtual void EnableObjectFog(unsigned char flag);
    virtual int AddChild(sr_Object3D* child);
    virtual int RemoveChild(sr_Object3D* child);
    virtual int GetObjectKind() { return 0; }

    unsigned char IsVisible() const { return Visible; }
    // Component-wise product of the scales up the parent chain.
    void GetWorldScale(sr_Vector* out);

    // Placement operations (shared by the game and the plug-in).
    float RotateX(float angle);
    float RotateY(float angle);
    float RotateZ(float angle);
    void SetRotation(float x, float y, float z);
    void SetRotationVector(sr_Vector* v);
    void Move(float x, float y, float z);
    void MoveVector(sr_Vector* v);
    void SetWorldPosition(float x, float y, float z);
    void SetWorldPositionVector(sr_Vector* v);
    double SetScale(float s);
    int GetPosition(sr_Vector* out);
    void GetRotation(sr_Vector* out);
    int GetWorldPosition(sr_Vector* out);
    void GetWorldRotation(sr_Vector* out);
    int MapTexture(int mode);
    sr_Object3D* Find(const char* name);
    // Copies at most 255 characters and the terminating zero.
    void SetName(const char* name);
    void SetZMode(int mode);
    void SetVisible(unsigned char visible);

    sr_Object3D(const sr_Object3D&) = delete;
    sr_Object3D& operator=(const sr_Object3D&) = delete;
};
