// The autoincrement facts of TParadoxTable's header: the last value given (offset 0x49) and
// the type code of a field in the field-type array, switched between long integer and
// autoincrement (docs/formats/paradox.md "Header", docs/formats/paradox-serial.md). Written
// while the table is open exclusively, so no other open sees them change under it.
#include "engine/EngineError.h"
#include "engine/paradox/ParadoxFieldCodec.h"
#include "engine/paradox/ParadoxTable.h"

namespace korvex {

namespace {
constexpr int kSerialFieldBytes = 4;  // long integer and autoincrement alike
}  // namespace

int64_t TParadoxTable::LastAutoInc() { return m_header.AutoInc(); }

void TParadoxTable::SetLastAutoInc(int64_t value) {
    SettlePending();
    CheckWritable();
    if (!m_options.Exclusive)
        throw EDBEngineError(kErrInvalidRequest, m_path + ": setting the last autoincrement value needs the table opened exclusively");
    if (value < INT32_MIN || value > INT32_MAX)
        throw EDBEngineError(kErrValueOutOfRange, m_path + ": the last autoincrement value must fit in 32 bits");
    m_header.Set32(pxh::kAutoInc, static_cast<uint32_t>(value));
    m_blocks->TouchHeader();
    FlushAll(true);
}

void TParadoxTable::SwitchAutoInc(int field, bool on) {
    SettlePending();
    CheckWritable();
    if (!m_options.Exclusive)
        throw EDBEngineError(kErrInvalidRequest, m_path + ": switching a field's autoincrement needs the table opened exclusively");
    if (field < 0 || static_cast<size_t>(field) >= m_header.Fields.size())
        throw EDBEngineError(kErrInvalidRequest, m_path + ": no field number " + std::to_string(field + 1));
    TPxField& f = m_header.Fields[static_cast<size_t>(field)];
    if (f.Size != kSerialFieldBytes || (f.Code != kPxLong && f.Code != kPxAutoInc))
        throw EDBEngineError(kErrInvalidRequest, m_path + ": field " + f.Name + " is neither a long integer nor an autoincrement field");
    const uint8_t code = on ? kPxAutoInc : kPxLong;
    if (f.Code == code) return;
    FlushAll(true);
    const int at = (m_header.Level() == 3 ? pxh::kFieldsLevel3 : pxh::kFieldsLevel4) + 2 * field;
    m_db.WriteAt(static_cast<uint64_t>(at), &code, 1);
    m_db.Sync();
    m_header.Raw[static_cast<size_t>(at)] = code;
    f.Code = code;
    const bool required = m_defs[static_cast<size_t>(field)].Required;
    m_defs[static_cast<size_t>(field)] = PxFieldDef(f, field + 1);
    m_defs[static_cast<size_t>(field)].Required = required;
}

}  // namespace korvex
