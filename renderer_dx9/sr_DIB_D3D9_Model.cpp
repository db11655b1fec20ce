// Object creation from a model description: one polygon object per mesh, all registered, forming one tree.
#include "sr_DIB_D3D9.h"

#include "sr_Object3D.h"
#include "sr_Polygon.h"

#include "sr_Model.h"

sr_Object3D* sr_DIB_D3D9::CreateModelObject(sr_ObjectDesc* desc) {
    sr_Model* model = static_cast<sr_Model*>(desc);
    sr_Object3D* root = nullptr;
    int row = 0;
    for (sr_List* n = model->MeshList.GetNext(); n; n = n->GetNext(), ++row) {
        sr_Polygon* mesh = reinterpret_cast<sr_Polygon*>(n->GetValue());
        if (!mesh) continue;
        // Rows beyond the table have no counts: such a mesh is drawn with its first material.
        sr_Object3D* o = CreateObject(mesh);
        if (!o) break;
        o->SetMaterial(&model->Material);
        for (sr_List* m = model->Material.GetNext(); m; m = m->GetNext()) o->AddMaterial(static_cast<sr_Material*>(m));
        int count = model->MaterialCount;
        if (count > sr_Model::MAX_MATERIALS) count = sr_Model::MAX_MATERIALS;
        if (row < sr_Model::MAX_MESHES) o->SetFaceCounts(model->FaceCounts[row], count);
        if (!root)
            root = o;
        else
            root->AddChild(o);
    }
    return root;
}
