#include <gtest/gtest.h>

#include "structure/StructureCompare.h"

namespace korvex {
namespace {

const TStringList kTable = {
    R"(Field00="Id";+;0;;"")",
    R"(Field01="Name";A;30;;"20;1;Name")",
    R"(Field02="Price";F;0+15;;"")",
    R"(Ix0="";"Id";PU)",
    R"(Ix1="ByName";"Name";C)",
    R"(R01="l";M;"O.DB";M=R;D=R;1;1)",
};

TEST(CompareDefinitionLinesTest, Flags) {
    struct Case {
        const char* what;
        TStringList fresh;
        uint8_t flags;
    };
    const Case cases[] = {
        {"same, other case, other display, required, precision",
         {R"(field00="ID";+;0;R;"")", R"(Field01="name";a;30)", R"(Field02="Price";F;0+10;;"")",
          R"(  ix1="byname";"name";c)", R"(Ix0="";"Id";PU)"},
         0},
        {"serial off",
         {R"(Field00="Id";I;0)", R"(Field01="Name";A;30)", R"(Field02="Price";F;0+15)",
          R"(Ix0="";"Id";PU)", R"(Ix1="ByName";"Name";C)"},
         cfSerial},
        {"size", {R"(Field00="Id";+;0)", R"(Field01="Name";A;31)", R"(Field02="Price";F;0)",
                  R"(Ix0="";"Id";PU)", R"(Ix1="ByName";"Name";C)"},
         cfFieldsChanged},
        {"type", {R"(Field00="Id";+;0)", R"(Field01="Name";M;30)", R"(Field02="Price";F;0)",
                  R"(Ix0="";"Id";PU)", R"(Ix1="ByName";"Name";C)"},
         cfFieldsChanged},
        {"added at end",
         {R"(Field00="Id";+;0)", R"(Field01="Name";A;30)", R"(Field02="Price";F;0)",
          R"(Field03="New";D;0)", R"(Ix0="";"Id";PU)", R"(Ix1="ByName";"Name";C)"},
         cfFieldsAdded},
        {"last removed", {R"(Field00="Id";+;0)", R"(Field01="Name";A;30)",
                          R"(Ix0="";"Id";PU)", R"(Ix1="ByName";"Name";C)"},
         cfFieldsRemoved},
        {"middle removed", {R"(Field00="Id";+;0)", R"(Field01="Price";F;0)",
                            R"(Ix0="";"Id";PU)", R"(Ix1="ByName";"Name";C)"},
         cfFieldsSkipped},
        {"renamed", {R"(Field00="Id";+;0)", R"(Field01="Title";A;30)", R"(Field02="Price";F;0)",
                     R"(Ix0="";"Id";PU)", R"(Ix1="ByName";"Name";C)"},
         cfFieldsChanged},
        {"index added", {R"(Field00="Id";+;0)", R"(Field01="Name";A;30)", R"(Field02="Price";F;0)",
                         R"(Ix0="";"Id";PU)", R"(Ix1="ByName";"Name";C)",
                         R"(Ix2="ByPrice";"Price";)"},
         cfIndexes},
        {"index option", {R"(Field00="Id";+;0)", R"(Field01="Name";A;30)", R"(Field02="Price";F;0)",
                          R"(Ix0="";"Id";PU)", R"(Ix1="ByName";"Name";)"},
         cfIndexes},
        {"renamed and index dropped", {R"(Field00="Id";+;0)", R"(Field01="X";A;30)",
                                       R"(Field02="Price";F;0)", R"(Ix0="";"Id";PU)"},
         cfFieldsChanged | cfIndexes},
        {"unquoted names", {"Field00=Id;+;0", "Field01= Name ; A;30", "Field02=Price;F;0",
                            R"(Ix0="";"Id";PU)", R"(Ix1="ByName";"Name";C)"},
         0},
    };
    for (const auto& c : cases) EXPECT_EQ(CompareDefinitionLines(c.fresh, kTable), c.flags) << c.what;
}

}  // namespace
}  // namespace korvex
