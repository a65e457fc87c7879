// Host user records and bank data records from named fields, as hsfixture
// writes them for the tests and horasafe-testcall for a test caller.
//
// User fields: size (bytes, default 180), name, alias, time_remaining
// (default 60), options, video (default 0x20, ANSI), privilege (default 2),
// size_units, time_on_today, baud_rate, downloads_today, screen_height
// (default 24), and of a 460-byte record video_mode (133), last_call (192,
// a date YYYY-MM-DD as the host's packed date word) and downloads_long (210,
// 32 bits). Bank fields: name, last_visit, balance (the transfer count
// in the header), today_net, transferred, kind
// (deposit|withdrawal|bytebank|transfer), priv, hidden, marked; the header
// record's name defaults to the banner. A field the record does not have is
// ignored; a value that is not a number where one is wanted throws
// ProgramExit with exit code 2.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace horasafe {

using RecordFields = std::map<std::string, std::string>;

// The number in a field, or `fallback` when the field is not given; a value
// that is not a number throws ProgramExit with exit code 2.
long FieldNumber(const RecordFields& fields, const std::string& key, long fallback);
// The text of a field, or `fallback` when the field is not given.
std::string FieldText(const RecordFields& fields, const std::string& key, const std::string& fallback = "");
// A date YYYY-MM-DD in a field as the host's packed date word
// (util/date_arith.hpp), or `fallback` when the field is not given; a value
// that is no such date (from 1980 to 2107) throws ProgramExit with exit code 2.
std::uint16_t FieldPackedDate(const RecordFields& fields, const std::string& key, std::uint16_t fallback);

// The bytes of one host user record.
std::string UserRecordBytes(const RecordFields& fields);

// The bytes of one bank data record; the header record (record 0) when
// `header` is set.
std::string BankRecordBytes(const RecordFields& fields, bool header);

}  // namespace horasafe
