// Shared by the level tests: which forms to compare, and where two results
// first differ.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "filter/FilterForm.h"

// The fused form at its three levels, each compared with the plain form.
inline constexpr FilterForm FusedForms[] = {FilterForm::Portable, FilterForm::Avx2, FilterForm::Avx512};

// Why a form cannot be tested here, or empty when it can.
std::string MissingOnThisCpu(FilterForm form);

// The first sample where two images of rows of 3 * width bytes differ, as
// "row y, column x, channel c: plain p, <form> q"; empty when equal.
std::string FirstSampleDifference(const std::vector<std::uint8_t>& plain, const std::vector<std::uint8_t>& fused,
                                  int width, FilterForm form);

// How a form shows in test listings.
void PrintTo(FilterForm form, std::ostream* out);

// Names test cases by form.
std::string FormCaseName(FilterForm form);
