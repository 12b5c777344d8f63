/*
 * Packs the details of a change into a one-key BSON document and reads them back out of it.
 * Constructors and factories each build that box once; value() looks inside it, and doc(),
 * AppendTo and ToJson all go through value(), so a null box pointer means "no details" to each of
 * them.
 */
#include "model/change/data.h"

#include <type_traits>

#include "mongo/builder.h"

namespace taldex::change {
namespace {

constexpr std::string_view kBoxKey = "v";

void AppendValue(mongo::Builder& builder, std::string_view key, const Value& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          builder.Null(key);
        } else if constexpr (std::is_same_v<T, bool>) {
          builder.Bool(key, v);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          builder.Int(key, v);
        } else if constexpr (std::is_same_v<T, double>) {
          builder.Double(key, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          builder.Str(key, v);
        } else if constexpr (std::is_same_v<T, base::Time>) {
          builder.Time(key, v);
        } else {
          // Only the vector of strings is left for this branch; a new alternative in Variant would
          // land here too and needs its own case above.
          builder.Strings(key, v);
        }
      },
      value.variant());
}

// A template because an initializer_list and a vector share no base type. An empty vector still
// gives a box, {"v": {}}, so present() is true, unlike for a default Data.
template <class Fields>
std::shared_ptr<const mongo::Doc> BoxFields(const Fields& fields) {
  mongo::Builder box;
  box.Doc(kBoxKey, [&](mongo::Builder& doc) {
    for (const auto& [key, value] : fields) AppendValue(doc, key, value);
  });
  return std::make_shared<const mongo::Doc>(std::move(box).Build());
}

}  // namespace

Data::Data(std::initializer_list<Field> fields) : boxed_(BoxFields(fields)) {}

Data::Data(const std::vector<Field>& fields) : boxed_(BoxFields(fields)) {}

Data Data::FromDoc(mongo::DocView document) {
  mongo::Builder box;
  box.Doc(kBoxKey, document);
  Data data;
  data.boxed_ = std::make_shared<const mongo::Doc>(std::move(box).Build());
  return data;
}

Data Data::FromElement(const mongo::Element& value) {
  mongo::Builder box;
  box.Value(kBoxKey, value);
  Data data;
  data.boxed_ = std::make_shared<const mongo::Doc>(std::move(box).Build());
  return data;
}

std::optional<mongo::Element> Data::value() const {
  if (!boxed_) return std::nullopt;
  return boxed_->view().Find(kBoxKey);
}

// A boxed value that is not a document, such as an array or a number, reads as the empty document
// here; value() still returns it.
mongo::DocView Data::doc() const {
  auto element = value();
  if (!element || element->type() != mongo::Type::kDocument) return mongo::DocView();
  auto document = element->AsDoc();
  return document ? *document : mongo::DocView();
}

void Data::AppendTo(mongo::Builder& builder, std::string_view key) const {
  if (auto element = value()) builder.Value(key, *element);
}

std::string Data::ToJson() const {
  auto element = value();
  if (!element) return "";
  // Only a document is printed bare; another type is printed with its box, as {"v": ...}.
  if (element->type() == mongo::Type::kDocument) return doc().ToJson();
  return boxed_->view().ToJson();
}

bool operator==(const Data& a, const Data& b) {
  // With a box missing on either side, the pointers are equal only if both are null, so absent
  // details differ from an empty document.
  if (!a.boxed_ || !b.boxed_) return a.boxed_ == b.boxed_;
  return a.boxed_->view() == b.boxed_->view();
}

}  // namespace taldex::change
