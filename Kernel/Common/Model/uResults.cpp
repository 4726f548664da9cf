/*
 * Creates a new, default-constructed TResult per call, handed out as a shared IResult.
 */
#include "Model/uResults.h"

#include "Model/uResult.h"

std::shared_ptr<IResult> TResultsBase::CreateResult() { return std::make_shared<TResult>(); }
