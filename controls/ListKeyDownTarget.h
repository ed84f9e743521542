#pragma once

// Receives the Delete key of a list that keeps its columns. Each operation answers
// false when the target does not handle it; the key then goes to the next one.
class ListKeyDownTarget
{
public:
    virtual ~ListKeyDownTarget() = default;
    virtual bool remove() { return false; }
    virtual bool removeByTableViewKeyDown() { return false; }
};
