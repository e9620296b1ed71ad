#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "language_library.h"

namespace {

// Reads the dynamic symbol table and the module name of a 64-bit ELF file.
class ElfModule {
 public:
  explicit ElfModule(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!IsElf64()) return;
    auto header = At<Elf64_Ehdr>(0);
    for (size_t i = 0; i < header.e_shnum; ++i) {
      sections_.push_back(At<Elf64_Shdr>(header.e_shoff + i * header.e_shentsize));
    }
  }

  bool IsElf64() const {
    return bytes_.size() >= sizeof(Elf64_Ehdr) && std::memcmp(bytes_.data(), ELFMAG, SELFMAG) == 0 &&
           bytes_[EI_CLASS] == ELFCLASS64;
  }

  // Names of the symbols the module defines and lets others bind to.
  std::set<std::string> ExportedSymbols() const {
    std::set<std::string> names;
    for (const Elf64_Shdr& section : sections_) {
      if (section.sh_type != SHT_DYNSYM) continue;
      const Elf64_Shdr& strings = sections_.at(section.sh_link);
      for (size_t i = 0; i < section.sh_size / sizeof(Elf64_Sym); ++i) {
        auto symbol = At<Elf64_Sym>(section.sh_offset + i * sizeof(Elf64_Sym));
        int binding = ELF64_ST_BIND(symbol.st_info);
        bool bound_from_outside = binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE;
        if (symbol.st_shndx == SHN_UNDEF || !bound_from_outside) continue;
        if (ELF64_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT) continue;
        names.insert(String(strings, symbol.st_name));
      }
    }
    return names;
  }

  std::string ModuleName() const {
    for (const Elf64_Shdr& section : sections_) {
      if (section.sh_type != SHT_DYNAMIC) continue;
      const Elf64_Shdr& strings = sections_.at(section.sh_link);
      for (size_t i = 0; i < section.sh_size / sizeof(Elf64_Dyn); ++i) {
        auto entry = At<Elf64_Dyn>(section.sh_offset + i * sizeof(Elf64_Dyn));
        if (entry.d_tag == DT_SONAME) return String(strings, entry.d_un.d_val);
      }
    }
    return {};
  }

 private:
  template <typename T>
  T At(size_t offset) const {
    T value{};
    if (offset <= bytes_.size() && sizeof(T) <= bytes_.size() - offset) {
      std::memcpy(&value, bytes_.data() + offset, sizeof(T));
    }
    return value;
  }

  std::string String(const Elf64_Shdr& table, size_t offset) const {
    size_t start = table.sh_offset + offset;
    if (offset >= table.sh_size || start >= bytes_.size()) return {};
    return std::string(bytes_.data() + start, strnlen(bytes_.data() + start, bytes_.size() - start));
  }

  std::vector<char> bytes_;
  std::vector<Elf64_Shdr> sections_;
};

TEST(LanguageModule, ExportsOnlyGetStringUnderItsModuleName) {
  ElfModule module(qm::test::LanguageLibraryPath().string());
  ASSERT_TRUE(module.IsElf64());
  EXPECT_EQ(module.ExportedSymbols(), std::set<std::string>{"GetString"});
  EXPECT_EQ(module.ModuleName(), "language.dll");
}

}  // namespace
