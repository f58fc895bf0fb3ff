// Reads the input as a dictionary's names file and as an archived dictionary reference, into a
// small tree whose type handler makes values for names it is asked to load.
#include "fuzz/input_file.h"
#include "framework/dict/dictionary.h"
#include "framework/streams/stream.h"
#include "fuzz/framework_start.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace {

// Lives on the stack of one run, so its reference counts are constants and nothing is ever deleted
// through them. It must outlive the manager, which is released before the run returns.
class NumberType final : public IVkDictionaryType {
public:
    VkResult QueryInterface(const VkGuid&, void** out) override {
        *out = nullptr;
        return VK_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    const char* GetTypeName() override { return "number"; }
    // Accepts any name and hands out 1, 2, 3 and so on, so a loaded value is never zero and no two
    // loads in a run share one. The count starts afresh with each input.
    VkResult LoadValue(const char*, uintptr_t* value) override {
        *value = ++made;
        return VK_OK;
    }
    VkResult SaveValue(const char*, uintptr_t) override { return VK_OK; }
    VkResult ApplyValue(const char*, uintptr_t) override { return VK_OK; }
    int32_t ReleaseValue(uintptr_t) override { return 1; }
    VkResult AddRefValue(uintptr_t) override { return VK_OK; }

    uintptr_t made = 0;
};

// The names file lands under the working folder; a private one keeps it from others' files.
void EnterWorkFolder() {
    static bool entered = false;
    if (entered) return;
    entered = true;
    const std::filesystem::path dir = FuzzFolder("dictionary", true);
    // On a POSIX system "c:" is an ordinary folder name, so the relative path c:/temp opened below
    // resolves inside the working folder.
    std::filesystem::create_directories(dir / "c:" / "temp");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartFramework();
    EnterWorkFolder();
    NumberType type;
    IVkUnknown* object = nullptr;
    if (VkCreateDictionaryManager(nullptr, &object) < 0) return 0;
    auto* manager = static_cast<IVkDictionaryManager*>(object);
    manager->CreateRoot();
    IVkDictionary* dict = nullptr;
    if (manager->CreateDictionary(&type, &dict) >= 0) {
        dict->SetName("sounds");
        // One entry exists before anything is loaded, so the input can also name an entry that is
        // already there.
        dict->Add("bang", 7);

        if (FILE* f = std::fopen("c:/temp/D_in.txt", "wb")) {
            std::fwrite(data, 1, size, f);
            // Closed before the names are loaded, since buffered bytes might otherwise not have
            // reached the file yet.
            std::fclose(f);
            dict->SaveLoadNames("in", 0);
        }

        IVkStream* stream = nullptr;
        IVkArchiver* archiver = nullptr;
        IVkArchive* archive = nullptr;
        // If the first creation fails the second is not tried; both pointers start as null, so the
        // releases below skip whatever was not made.
        if (VkCreateInstance(CLSID_VkMemoryStream, nullptr, 0, IID_IVkStream,
                             reinterpret_cast<void**>(&stream)) >= 0 &&
            VkCreateInstance(CLSID_VkArchiver, nullptr, 0, IID_IVkArchiver,
                             reinterpret_cast<void**>(&archiver)) >= 0) {
            stream->Write(data, static_cast<uint32_t>(size), nullptr);
            // Writing leaves the position at the end, so without this the archive would find
            // nothing to read.
            stream->Seek(0, VK_SEEK_SET, nullptr);
            if (archiver->CreateArchive(0, stream, &archive) >= 0) {
                uintptr_t value = 0;
                // The same bytes serve a second time, now as an archived reference resolved from
                // the root. The result and value are ignored: only getting through the read
                // matters.
                manager->GetRoot()->SerialiseReference(archive, &value);
                archive->Release();
            }
        }
        if (archiver) archiver->Release();
        if (stream) stream->Release();
    }
    manager->Release();
    return 0;
}
