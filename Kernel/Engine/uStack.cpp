/*
 * Hands pending areas back newest first.
 */
#include "Engine/uStack.h"

#include "uZrExceptions.h"

TPieceStackItem TPieceStack::Pop() {
  // Without this check an empty list would pass index -1 to Extract.
  if (theItems.Empty()) throw EInvalidOpException("The piece stack is empty!");
  return theItems.Extract(theItems.Count() - 1);
}
