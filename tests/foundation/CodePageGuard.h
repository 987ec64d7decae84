// Sets the program's ANSI code page for one test and restores the previous one after it.
#pragma once

#include "foundation/CodePage.h"

namespace korvex {

class TAnsiCodePageGuard {
public:
    explicit TAnsiCodePageGuard(int codePage) : m_saved(AnsiCodePage()) { SetAnsiCodePage(codePage); }
    ~TAnsiCodePageGuard() { SetAnsiCodePage(m_saved); }
    TAnsiCodePageGuard(const TAnsiCodePageGuard&) = delete;
    TAnsiCodePageGuard& operator=(const TAnsiCodePageGuard&) = delete;

private:
    int m_saved;
};

}  // namespace korvex
