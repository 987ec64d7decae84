#include "preload/PlfFile.h"

#include "foundation/OsError.h"

namespace korvex {

namespace {

TOsFile::TMode LayerMode(TPlfFile::Mode mode) {
    switch (mode) {
        case TPlfFile::Mode::Read: return TOsFile::TMode::Read;
        case TPlfFile::Mode::ReadWrite: return TOsFile::TMode::ReadWrite;
        case TPlfFile::Mode::Create: return TOsFile::TMode::Replace;
    }
    return TOsFile::TMode::Read;
}

[[noreturn]] void Fail(const char* what, const std::string& fileName, const EOsError& e) {
    throw Exception(std::string(what) + fileName + "\n\n" + e.Reason());
}

}  // namespace

TPlfFile::TPlfFile(const std::string& fileName, Mode mode) : m_fileName(fileName) {
    try {
        m_file = TOsFile(fileName, LayerMode(mode));
    } catch (const EOsError& e) {
        Fail("Cannot open file ", m_fileName, e);
    }
}

int64_t TPlfFile::Size() const {
    try {
        return static_cast<int64_t>(m_file.Size());
    } catch (const EOsError& e) {
        Fail("Cannot read file ", m_fileName, e);
    }
}

size_t TPlfFile::ReadSomeAt(int64_t offset, void* buffer, size_t count) const {
    try {
        return m_file.ReadAt(static_cast<uint64_t>(offset), buffer, count);
    } catch (const EOsError& e) {
        Fail("Cannot read file ", m_fileName, e);
    }
}

bool TPlfFile::ReadAt(int64_t offset, void* buffer, size_t count) const {
    return ReadSomeAt(offset, buffer, count) == count;
}

void TPlfFile::WriteAt(int64_t offset, const void* buffer, size_t count) {
    try {
        m_file.WriteAt(static_cast<uint64_t>(offset), buffer, count);
    } catch (const EOsError& e) {
        Fail("Cannot write to file ", m_fileName, e);
    }
}

void TPlfFile::Truncate(int64_t size) {
    try {
        m_file.Truncate(static_cast<uint64_t>(size));
    } catch (const EOsError& e) {
        Fail("Cannot write to file ", m_fileName, e);
    }
}

}  // namespace korvex
