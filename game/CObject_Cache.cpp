// Model and sound caches: game objects name their models and sound effects by
// file path; the caches hold one parsed model description per model file and one
// sound output per wave file.  Keys are the paths lowercased, so lookups ignore case.
#include "CObject_Base.h"
#include "GameStatics.h"
#include "sr_Object3D.h"
#include "sr_Canvas3D.h"
#include "sr_Model.h"
#include "sr_SoundOut.h"
#include "sr_ErrorLog.h"
#include "pf_file.h"

#include <cstring>
#include <new>
#include <string>

namespace {

// One record of either cache: the lowercased key and the cached object. Both lists hold pointers
// to these as their values, so each entry is freed by the matching clear function and not by the
// list.
struct CacheEntry {
    char key[256];
    void* object;   // sr_Model* (model cache) or sr_SoundOut* (sound cache)
};

// Lowercases a path into a key of at most 255 characters (ASCII mapping; the
// game's file names are ASCII).  Longer paths are cut at 255 characters.
void MakeKey(char* key, const char* path)
{
    // The loop stops at 255 characters, so the terminator at most lands in key[255]; for example
    // "Data\Model\Boss.x" becomes "data\model\boss.x".
    std::size_t i = 0;
    for (; path[i] && i < 255; ++i) {
        char c = path[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        key[i] = c;
    }
    key[i] = 0;
}

// Turns a list value back into the entry pointer that AppendValue stored; a node with no value
// gives null, which both searches skip.
CacheEntry* EntryOf(sr_List* node)
{
    return reinterpret_cast<CacheEntry*>(node->GetValue());
}

// Finds the first entry with the key whose object exists.
CacheEntry* FindEntry(sr_List& head, const char* key)
{
    // The walk starts at the head node itself, so an entry stored in the head would be found too.
    for (sr_List* node = &head; node; node = node->GetNext()) {
        CacheEntry* e = EntryOf(node);
        if (!e) continue;
        // With duplicate keys an entry whose object is null is passed over and a later one with
        // the same key can still match.
        if (std::strcmp(e->key, key) == 0 && e->object) return e;
    }
    return nullptr;
}

CacheEntry* FindEntryAny(sr_List& head, const char* key)
{
    // Unlike FindEntry this stops at the first matching key even when its object is null, so a
    // later duplicate is never reached.
    for (sr_List* node = &head; node; node = node->GetNext()) {
        CacheEntry* e = EntryOf(node);
        if (!e) continue;
        if (std::strcmp(e->key, key) == 0) return e;
    }
    return nullptr;
}

}  // namespace

sr_Object3D* CObject_Base::GetModel(const char* path)
{
    // Without a renderer nothing is looked up or loaded.
    if (!path || !s_pRenderer) return nullptr;
    char key[256];
    MakeKey(key, path);
    CacheEntry* e = FindEntry(g_ModelCache, key);
    // On a miss the file is loaded and searched again; a file that cannot even be allocated is
    // retried on every call, since no entry was kept for it.
    if (!e) {
        LoadModelIntoCache(path);
        e = FindEntry(g_ModelCache, key);
        if (!e) return nullptr;
    }
    // Each call makes a new object from the one shared description, which stays owned by the
    // cache.
    return s_pRenderer->CreateObject(static_cast<sr_Model*>(e->object));
}

void CObject_Base::LoadModelIntoCache(const char* path)
{
    // Allocation failure gives null here and ends in the cleanup path below.
    CacheEntry* e = new (std::nothrow) CacheEntry;
    sr_Model* desc = nullptr;
    if (e) {
        MakeKey(e->key, path);
        e->object = nullptr;
        desc = new (std::nothrow) sr_Model(path, 0.01f);
    }
    if (e && desc) {
        e->object = desc;
        // A file that is no readable model keeps its (empty) entry; it is named in the log once.
        if (desc->Loaded != 1) {
            std::string line = std::string("モデルファイルを読み込めません -> ") + path;
            WriteErrorLog("CObject_Base", line.c_str(), "ErrorLog.txt");
        }
        // AppendValue returning 1 hands both the entry and the description to the list; otherwise
        // the path falls through to be freed.
        if (g_ModelCache.AppendValue(reinterpret_cast<sr_ListValue>(e)) == 1) return;
    }
    // Deleting null does nothing, so this one path covers a failed entry, a failed description and
    // a failed append.
    delete desc;
    delete e;
    WriteErrorLog("CObject_Base", "モデルキャッシュ構築に失敗（メモリ不足等）", "ErrorLog.txt");
}

void CObject_Base::RebuildModelCache(const char* folder)
{
    // LoadModelIntoCache never checks for an existing key, so without the clear a rescan would
    // append a duplicate of every file.
    ClearModelCache();
    ScanModelFolder(folder);
}

void CObject_Base::ScanModelFolder(const char* folder)
{
    std::string pattern = std::string(folder) + "\\*.*";
    pf::WIN32_FIND_DATAA found;
    pf::HANDLE_FIND find = pf::FindFirstFileA(pattern.c_str(), &found);
    if (find == pf::INVALID_HANDLE_FIND) return;
    do {
        // Skips "." and ".." and also any other name that begins with a dot.
        if (found.cFileName[0] == '.') continue;
        std::string path = std::string(folder) + "\\" + found.cFileName;
        pf::DWORD attr = pf::GetFileAttributesA(path.c_str());
        if (attr == pf::INVALID_FILE_ATTRIBUTES) continue;
        // Only an attribute value equal to the directory flag alone recurses; every other value is
        // passed to LoadModelIntoCache as a file.
        if (attr == pf::FILE_ATTRIBUTE_DIRECTORY) ScanModelFolder(path.c_str());
        else LoadModelIntoCache(path.c_str());
    } while (pf::FindNextFileA(find, &found));
    pf::FindClose(find);
}

void CObject_Base::ClearModelCache()
{
    // Starts after the head, so the head node itself stays in the list; next is read before Delete
    // removes the node.
    sr_List* node = g_ModelCache.GetNext();
    while (node) {
        sr_List* next = node->GetNext();
        CacheEntry* e = EntryOf(node);
        if (e && e->object) {
            delete static_cast<sr_Model*>(e->object);
            e->object = nullptr;
        }
        delete e;
        node->Delete();
        node = next;
    }
}

// The head node, which the clear functions never remove, is left out of the count.
int CObject_Base::GetModelCacheCount() { return g_ModelCache.GetCount() - 1; }

int CObject_Base::PlaySound(const char* path, int count)
{
    if (!path) return 0;
    char key[256];
    MakeKey(key, path);
    // A sound that is not in the cache is not loaded here; the call returns 0.
    CacheEntry* e = FindEntryAny(g_SoundCache, key);
    if (!e || !e->object) return 0;
    return static_cast<sr_SoundOut*>(e->object)->Play(count);
}

void CObject_Base::LoadSoundCache(const char* folder)
{
    ClearSoundCache();
    // Only .wav files directly in the folder are taken; subfolders are not searched.
    std::string pattern = std::string(folder) + "\\*.wav";
    pf::WIN32_FIND_DATAA found;
    pf::HANDLE_FIND find = pf::FindFirstFileA(pattern.c_str(), &found);
    if (find == pf::INVALID_HANDLE_FIND) return;
    do {
        if (found.cFileName[0] == '.') continue;
        std::string path = std::string(folder) + "\\" + found.cFileName;
        CacheEntry* e = new (std::nothrow) CacheEntry;
        if (!e) continue;
        MakeKey(e->key, path.c_str());
        // An entry is kept even when no sound output could be made; PlaySound then returns 0 for
        // that key.
        e->object = CreateDefaultSoundOut(path.c_str());
        // A failed append releases the sound output and frees the entry, so nothing is left
        // half-stored.
        if (g_SoundCache.AppendValue(reinterpret_cast<sr_ListValue>(e)) != 1) {
            if (e->object) static_cast<sr_SoundOut*>(e->object)->Release();
            delete e;
        }
    } while (pf::FindNextFileA(find, &found));
    pf::FindClose(find);
}

void CObject_Base::ClearSoundCache()
{
    sr_List* node = g_SoundCache.GetNext();
    while (node) {
        sr_List* next = node->GetNext();
        CacheEntry* e = EntryOf(node);
        if (e && e->object) {
            // Sound outputs are given back with Release rather than deleted.
            static_cast<sr_SoundOut*>(e->object)->Release();
            e->object = nullptr;
        }
        delete e;
        node->Delete();
        node = next;
    }
}

int CObject_Base::GetSoundCacheCount() { return g_SoundCache.GetCount() - 1; }
