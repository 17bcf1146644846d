/*
 * Generates, from a pointer to a data member, a function with Field::read's signature that stores
 * the converted JSON value in that member. MemberOf takes the record type out of the member
 * pointer's type, so each reader's second parameter is that record. Each reader throws json::Error
 * through the read_* helper it calls.
 */
#pragma once

// Field readers for json::RecordLayout tables: one per value form, bound to a
// record member, e.g. {"HostName", field::text<&PeerStatus::host_name>}.

#include "json/read.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tdw::json::field {

template <class T>
struct MemberOf;
template <class T, class M>
struct MemberOf<M T::*> {
  using Record = T;
};
template <auto M>
using Rec = typename MemberOf<decltype(M)>::Record;

template <auto M>
void text(json::Value v, Rec<M>& r) {
  r.*M = json::read_string(v);
}

template <auto M>
void flag(json::Value v, Rec<M>& r) {
  r.*M = json::read_bool(v);
}

template <auto M>
void count(json::Value v, Rec<M>& r) {
  r.*M = json::read_uint<std::uint64_t>(v);
}

template <auto M>
void optional_text(json::Value v, Rec<M>& r) {
  r.*M = json::read_optional(v, json::read_string);
}

// A named function, so the same reading serves text_list directly and optional_text_list through
// read_optional.
inline std::vector<std::string> read_text_list(json::Value v) { return json::read_vector(v, json::read_string); }

template <auto M>
void text_list(json::Value v, Rec<M>& r) {
  r.*M = read_text_list(v);
}

template <auto M>
void optional_text_list(json::Value v, Rec<M>& r) {
  r.*M = json::read_optional(v, read_text_list);
}

} // namespace tdw::json::field
