// A plain model of grouping and aggregation for the GroupBy and Aggregate tests:
// random records of four nullable columns, the table that holds them, and the
// aggregates of a set of records computed directly from their values.
//
//   COUNTRY ftString(10): "a".."e" or null     REGION ftInteger: 0..3 or null
//   SALES   ftInteger: -50..199 or null        PRICE  ftFloat: cents 0..999.99 or null
//
// Nulls take no part in any aggregate but COUNT, which counts records.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "MemTableFixture.h"

namespace groupmodel {

struct Rec {
  std::optional<std::string> Country;
  std::optional<int> Region;
  std::optional<int> Sales;
  std::optional<double> Price;
};

inline std::vector<Rec> RandomRecords(unsigned seed, int n) {
  std::mt19937 rng(seed);
  auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  std::vector<Rec> out;
  for (int i = 0; i < n; ++i) {
    Rec r;
    if (!chance(10)) r.Country = std::string(1, static_cast<char>('a' + rng() % 5));
    if (!chance(10)) r.Region = static_cast<int>(rng() % 4);
    if (!chance(20)) r.Sales = static_cast<int>(rng() % 250) - 50;
    if (!chance(20)) r.Price = static_cast<double>(rng() % 100000) / 100.0;
    out.push_back(r);
  }
  return out;
}

template <class T>
rtl::Variant ValueOf(const std::optional<T>& v) {
  if (!v) return rtl::Null();
  if constexpr (std::is_same_v<T, std::string>)
    return rtl::Variant(rtl::FromUtf8(*v));
  else
    return rtl::Variant(*v);
}

inline std::unique_ptr<vyn::TvynMemTable> TableOf(const std::vector<Rec>& records) {
  auto t = memtest::MakeTable({{u"COUNTRY", db::ftString, 10},
                               {u"REGION", db::ftInteger},
                               {u"SALES", db::ftInteger},
                               {u"PRICE", db::ftFloat}});
  for (const Rec& r : records)
    memtest::AppendRow(*t, {ValueOf(r.Country), ValueOf(r.Region), ValueOf(r.Sales), ValueOf(r.Price)});
  return t;
}

// The aggregates of one column over a set of records.
struct Column {
  int Count = 0;               // records
  std::vector<double> Values;  // non-null values, in record order

  void Take(const std::optional<double>& v) {
    ++Count;
    if (v) Values.push_back(*v);
  }
  std::optional<double> Sum() const {
    if (Values.empty()) return std::nullopt;
    double s = 0;
    for (double v : Values) s += v;
    return s;
  }
  std::optional<double> Min() const {
    if (Values.empty()) return std::nullopt;
    return *std::min_element(Values.begin(), Values.end());
  }
  std::optional<double> Max() const {
    if (Values.empty()) return std::nullopt;
    return *std::max_element(Values.begin(), Values.end());
  }
  std::optional<double> Avg() const {
    if (Values.empty()) return std::nullopt;
    return *Sum() / static_cast<double>(Values.size());
  }
  // Sample standard deviation, two-pass; 0 for a single value.
  std::optional<double> StdDev() const {
    if (Values.empty()) return std::nullopt;
    if (Values.size() == 1) return 0.0;
    const double mean = *Avg();
    double squares = 0;
    for (double v : Values) squares += (v - mean) * (v - mean);
    return std::sqrt(squares / static_cast<double>(Values.size() - 1));
  }
};

inline std::optional<double> AsDouble(const std::optional<int>& v) {
  return v ? std::optional<double>(*v) : std::nullopt;
}

// One key part: (0 for a value, 1 for null) and a text that orders as the value
// does (regions are single digits), so that nulls order after every value.
using KeyPart = std::pair<int, std::string>;

inline KeyPart PartOf(const Rec& r, const std::string& field) {
  if (field == "COUNTRY") return r.Country ? KeyPart{0, *r.Country} : KeyPart{1, ""};
  return r.Region ? KeyPart{0, std::to_string(*r.Region)} : KeyPart{1, ""};
}

struct Group {
  Rec First;
  Column Sales;
  Column Price;
};

// The groups of records on the given fields, in ascending key order.
inline std::map<std::vector<KeyPart>, Group> GroupsOf(const std::vector<Rec>& records,
                                                      const std::vector<std::string>& fields) {
  std::map<std::vector<KeyPart>, Group> groups;
  for (const Rec& r : records) {
    std::vector<KeyPart> key;
    for (const std::string& f : fields) key.push_back(PartOf(r, f));
    auto [it, added] = groups.try_emplace(key);
    if (added) it->second.First = r;
    it->second.Sales.Take(AsDouble(r.Sales));
    it->second.Price.Take(r.Price);
  }
  return groups;
}

// Expects the field to hold the model's value (null for none), to a relative 1e-9.
inline void ExpectValue(db::TField* field, const std::optional<double>& expected) {
  ASSERT_NE(field, nullptr);
  if (!expected) {
    EXPECT_TRUE(field->IsNull()) << rtl::ToUtf8(field->FieldName()) << " = " << field->AsFloat();
    return;
  }
  ASSERT_FALSE(field->IsNull()) << rtl::ToUtf8(field->FieldName());
  EXPECT_NEAR(field->AsFloat(), *expected, 1e-9 * std::max(1.0, std::fabs(*expected)))
      << rtl::ToUtf8(field->FieldName());
}

inline void ExpectValue(const rtl::Variant& value, const std::optional<double>& expected,
                        const char* what) {
  if (!expected) {
    EXPECT_TRUE(value.IsNull()) << what;
    return;
  }
  ASSERT_FALSE(value.IsNull()) << what;
  EXPECT_NEAR(value.AsDouble(), *expected, 1e-9 * std::max(1.0, std::fabs(*expected))) << what;
}

}  // namespace groupmodel
