// What the lobby exports to game modules (ModuleInterface.h): a module built
// on every exported class loads (the loader binds every symbol at once),
// runs over the lobby's code and shares the program's type information, and
// the program `hall` exports that interface and nothing else of its own.
#include "ModuleInterface.h"

#include "platform/Module.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <typeinfo>

namespace {

using testsupport::ScratchDir;

class ModuleInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.Path("Games"));
        std::filesystem::copy_file(std::string(FAKE_MODULE_DIR) + "/kit_module.so", dir.Path("Games/Kit.dll"));
        module = LoadLibraryA("Games\\Kit.dll");
    }
    void TearDown() override {
        if (module) {
            EXPECT_TRUE(FreeLibrary(module));
        }
    }
    template <typename Function>
    Function* Export(const char* name) {
        return reinterpret_cast<Function*>(GetProcAddress(module, name));
    }

    ScratchDir dir{"interface", ScratchDir::Enter::Yes};
    HMODULE module = nullptr;
};

TEST_F(ModuleInterfaceTest, AModuleBuiltOnEveryExportedClassLoadsAndRuns) {
    ASSERT_NE(module, nullptr) << (platform::ModuleLog().empty() ? "" : platform::ModuleLog().back());
    auto use = Export<int(GameCreator::_Param*, char*, int)>("KitModule_Use");
    ASSERT_NE(use, nullptr);
    GameCreator::_Param param;
    char answer[128] = {};
    ASSERT_EQ(use(&param, answer, sizeof answer), 1);
    // The frame the module made knows its creator, the table and right frame
    // are made once, a copied level table names level 2, a missing INI and
    // an empty bitmap are refused, the module's dialog is a kit dialog by
    // run-time class, and a released record is empty.
    EXPECT_STREQ(answer, "1 1 1 expert 2 0 0 1 1");
}

TEST_F(ModuleInterfaceTest, TheModuleBindsTheProgramsClassesAndFunctions) {
    ASSERT_NE(module, nullptr);
    auto typeOf = Export<const std::type_info*(const char*)>("KitModule_TypeOf");
    auto function = Export<const void*(const char*)>("KitModule_Function");
    ASSERT_NE(typeOf, nullptr);
    ASSERT_NE(function, nullptr);
    // One type information object per class across the boundary: a module's
    // dynamic_cast and catch see the lobby's classes as the lobby does.
#define EXPECT_SAME_TYPE(type) EXPECT_EQ(typeOf(#type), &typeid(type)) << #type;
    HALL_MODULE_CLASSES(EXPECT_SAME_TYPE)
#undef EXPECT_SAME_TYPE
#define EXPECT_SAME_FUNCTION(name) EXPECT_EQ(function(#name), reinterpret_cast<const void*>(&name)) << #name;
    HALL_MODULE_FUNCTIONS(EXPECT_SAME_FUNCTION)
#undef EXPECT_SAME_FUNCTION
}

// The names of the symbols a program exports (defined, not local), read
// from its dynamic symbol table; empty when it is no 64-bit ELF file.
std::vector<std::string> ExportedSymbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto at = [&](uint64_t offset, uint64_t size) { return offset <= image.size() && size <= image.size() - offset; };
    Elf64_Ehdr head{};
    if (!at(0, sizeof head)) return {};
    std::memcpy(&head, image.data(), sizeof head);
    if (std::memcmp(head.e_ident, ELFMAG, SELFMAG) != 0 || head.e_ident[EI_CLASS] != ELFCLASS64) return {};
    std::vector<Elf64_Shdr> sections(head.e_shnum);
    if (!at(head.e_shoff, uint64_t(head.e_shnum) * sizeof(Elf64_Shdr))) return {};
    std::memcpy(sections.data(), image.data() + head.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    std::vector<std::string> names;
    for (const Elf64_Shdr& table : sections) {
        if (table.sh_type != SHT_DYNSYM || table.sh_link >= sections.size()) continue;
        const Elf64_Shdr& strings = sections[table.sh_link];
        if (!at(table.sh_offset, table.sh_size) || !at(strings.sh_offset, strings.sh_size)) return {};
        for (uint64_t offset = sizeof(Elf64_Sym); offset + sizeof(Elf64_Sym) <= table.sh_size;
             offset += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol{};
            std::memcpy(&symbol, image.data() + table.sh_offset + offset, sizeof symbol);
            if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_BIND(symbol.st_info) == STB_LOCAL) continue;
            if (symbol.st_name >= strings.sh_size) continue;
            names.emplace_back(image.c_str() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

std::string Demangle(const std::string& name) {
    int status = 0;
    char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    std::string result = status == 0 && text ? text : name;
    std::free(text);
    return result;
}

// The parts of a qualified name between "::" outside template arguments.
std::vector<std::string> Scopes(const std::string& name) {
    std::vector<std::string> scopes(1);
    int depth = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<') ++depth;
        if (c == '>') --depth;
        if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            scopes.emplace_back();
            ++i;
        } else {
            scopes.back() += c;
        }
    }
    return scopes;
}

// The entry of `interface` a demangled symbol belongs to: the name without
// "vtable for " and the like, cut before its argument list and after a
// template's result type, shortened a scope at a time until it is an entry.
// "" when none is.
std::string EntryOf(std::string name, const std::set<std::string>& interface) {
    for (const char* prefix : {"vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for ",
                               "non-virtual thunk to ", "virtual thunk to ", "guard variable for "}) {
        if (name.rfind(prefix, 0) == 0) name.erase(0, std::strlen(prefix));
    }
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<') ++depth;
        if (name[i] == '>') --depth;
        // A space before the arguments ends a template's result type, but
        // not the word "operator" of a conversion.
        if (depth == 0 && name[i] == ' ' && (i < 8 || name.compare(i - 8, 8, "operator") != 0)) start = i + 1;
        if (depth == 0 && name[i] == '(') {
            name.resize(i);
            break;
        }
    }
    std::vector<std::string> scopes = Scopes(name.substr(start));
    while (!scopes.empty()) {
        std::string joined;
        for (const std::string& scope : scopes) joined += (joined.empty() ? "" : "::") + scope;
        if (interface.count(joined)) return joined;
        scopes.pop_back();
    }
    return "";
}

TEST(ModuleInterfaceNames, SymbolsBelongToTheirClassOrFunction) {
    const std::set<std::string> interface = {"COD::CODFont", "COD::BBMessage", "GameCreator::_Param", "HallGbk"};
    struct Case {
        const char* symbol;
        const char* entry;
    } cases[] = {
        {"vtable for COD::CODFont", "COD::CODFont"},
        {"typeinfo name for COD::CODFont", "COD::CODFont"},
        {"COD::CODFont::Batch::Draw(char const*, int)", "COD::CODFont"},
        {"non-virtual thunk to COD::CODFont::~CODFont()", "COD::CODFont"},
        {"COD::CODFont::Title[abi:cxx11]() const", "COD::CODFont"},
        {"COD::CODFont::operator HFONT__*() const", "COD::CODFont"},
        {"WndHallFrame::OnSize(int, int)", ""},
        {"std::u16string COD::CODFont::Ellipsize<Width>(std::u16string, int, Width)", "COD::CODFont"},
        {"COD::BBMessage(char const*, char const*, unsigned long)", "COD::BBMessage"},
        {"COD::DefaultDialogSkin()", ""},
        {"GameCreator::_Param::_Param()", "GameCreator::_Param"},
        {"GameCreator::Release()", ""},
        {"HallGbk(char const*)", "HallGbk"},
        {"std::vector<COD::CODFont, std::allocator<COD::CODFont> >::~vector()", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EntryOf(c.symbol, interface), c.entry) << c.symbol;
}

TEST(ModuleInterfaceExports, TheProgramExportsExactlyTheModuleInterface) {
    const std::vector<std::string> symbols = ExportedSymbols(HALL_PROGRAM);
    ASSERT_FALSE(symbols.empty()) << HALL_PROGRAM;
    std::set<std::string> interface;
#define ADD_ENTRY(name) interface.insert(#name);
    HALL_MODULE_CLASSES(ADD_ENTRY)
    HALL_MODULE_FUNCTIONS(ADD_ENTRY)
#undef ADD_ENTRY
    std::map<std::string, int> perEntry;
    std::vector<std::string> unexpected;
    for (const std::string& symbol : symbols) {
        // C names are the program's start-up symbols (and a sanitizer's);
        // the standard library's function-local statics are unique objects
        // every library shares, and the export list leaves them.
        if (symbol.rfind("_Z", 0) != 0 || symbol.rfind("_ZZNSt", 0) == 0 || symbol.rfind("_ZZNKSt", 0) == 0) continue;
        const std::string demangled = Demangle(symbol);
        const std::string entry = EntryOf(demangled, interface);
        if (entry.empty()) {
            unexpected.push_back(demangled);
        } else {
            ++perEntry[entry];
        }
    }
    std::string extra;
    for (const std::string& name : unexpected) extra += "\n  " + name;
    EXPECT_TRUE(unexpected.empty()) << "exported beyond the module interface:" << extra;
    for (const std::string& entry : interface) EXPECT_GT(perEntry[entry], 0) << entry << " is not exported";
}

}  // namespace
