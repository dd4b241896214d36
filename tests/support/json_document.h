// JSON written into a test: a document from text that must parse (a test's own typo throws).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/json_document.h"

namespace testing_support {

inline engine::JsonDocument json_document(std::string_view text) {
  std::string error;
  auto doc = engine::JsonDocument::parse(text, "test", error);
  if (!doc) throw std::invalid_argument(error);
  return std::move(*doc);
}

}  // namespace testing_support
