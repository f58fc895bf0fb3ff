// Walks of intrusive lists whose callbacks may unlink entries. Each walk in progress keeps the
// entry it visits and the one it goes to next; the list's owner tells its walks before it
// unlinks an entry or empties the list, so a walk goes on from an entry still listed, visits none
// twice and skips none that stays. Entries linked during a walk wait for the next walk.
#pragma once

template <typename Node> struct TvListWalk {
    Node* current = nullptr; // the entry being visited; null once it has left the list
    Node* next = nullptr;
    TvListWalk* outer = nullptr;
};

template <typename Node> class TvListWalks {
public:
    // A walk in progress for as long as the scope lives; walks nest.
    class Scope {
    public:
        Scope(TvListWalks& walks, Node* first) : walks_(walks) {
            walk_.next = first;
            walk_.outer = walks.top_;
            walks.top_ = &walk_;
        }
        ~Scope() { walks_.top_ = walk_.outer; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        // Moves on to the next entry and returns it, or null at `end`; `nextOf` is read now,
        // before any callback runs for the entry.
        template <typename NextOf> Node* Step(const Node* end, NextOf nextOf) {
            walk_.current = walk_.next == end ? nullptr : walk_.next;
            if (walk_.current) walk_.next = nextOf(walk_.current);
            return walk_.current;
        }
        // Whether the entry being visited is still on the list.
        bool CurrentListed() const { return walk_.current != nullptr; }

    private:
        TvListWalks& walks_;
        TvListWalk<Node> walk_;
    };

    // Before `node` leaves the list; `after` is the entry that follows it there.
    void Unlinking(const Node* node, Node* after) {
        for (TvListWalk<Node>* w = top_; w; w = w->outer) {
            if (w->current == node) w->current = nullptr;
            if (w->next == node) w->next = after;
        }
    }
    // The list is emptied (or rebuilt): every walk ends at `end`.
    void Emptied(Node* end) {
        for (TvListWalk<Node>* w = top_; w; w = w->outer) {
            w->current = nullptr;
            w->next = end;
        }
    }

private:
    TvListWalk<Node>* top_ = nullptr;
};
