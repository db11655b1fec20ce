// Pieces the two model readers share.
#pragma once
#include <cstddef>
#include <vector>

class sr_Model;
class sr_Material;
class sr_Polygon;

// One error-log line under "sr_Model": "<what> (<reason>): <file name>".
void sr_ModelLogFault(const char* what, const char* name, const char* reason);
// The whole file (through the platform's path resolver): 1, or -1 when it does not open or is
// larger than sr_Model::MAX_FILE_SIZE.
int sr_ModelReadFile(const char* fileName, std::vector<unsigned char>& out);
// Material 0 is assigned to the model's first material, every other one appended as a new material.
int sr_ModelAddMaterial(sr_Model& model, bool first, const sr_Material& values);
// Appends the mesh to the mesh list: 1, or -1 when no memory was left (the mesh is not taken).
int sr_ModelAddMesh(sr_Model& model, sr_Polygon* mesh);
