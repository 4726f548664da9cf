// The suggested remnants of a finished roll layout: copies of its right-aligned stairs, each grown over the plain
// waste next to it as far as the remnant rules allow, to tell the operator how much larger each remnant could be
// taken. The stairs compete for the same waste, so a few growth orders are tried and the one that suggests the most
// area wins.
#pragma once

#include <cstdint>
#include <vector>

#include "Velmar/Model/uKvVelmarCandidate.h"

// Grows aStair (right-aligned) over aWorking, taking from it what it uses, until no rectangle of aWorking can be
// taken. The stair keeps its steps and its right alignment; a step only gets longer or wider. See the source for
// the rule.
void GrowSuggestedStair(const TKvVelmarCandidate& aCandidate, TVelmarStairWaste& aStair,
                        std::vector<TVelmarRect>& aWorking);
// Builds one suggestion per remnant, growing them in the order aOrder over a copy of aWaste, into aTarget (in the
// order of the remnants); returns the suggested area.
std::int64_t BuildSuggestionsInOrder(const TKvVelmarCandidate& aCandidate, const std::vector<TVelmarRect>& aWaste,
                                     const std::vector<int>& aOrder, std::vector<TVelmarStairWaste>& aTarget);
// Fills SuggestedReusable (empty while reuse is off); returns how many orders besides the identity were tried. With
// the suggestion trace switched on, an order that beats the identity writes a line to the candidate's trace.
int BuildSuggestedReusables(TKvVelmarCandidate& aCandidate);
