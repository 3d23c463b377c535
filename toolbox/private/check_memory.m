function check_memory(caller, what, bytes)
% Ends CALLER's call with CALLER:outOfMemory before it asks for memory
% that this process cannot obtain: WHAT (the option and its value, as a
% message names them) needs BYTES. The budget is the one the searches
% reckon (free memory, cgroup and address-space limits), from
% qualitative_search_parts; where that MEX file is missing, no check.
persistent available
if isempty(available)
  available = exist('qualitative_search_parts') == 3; %#ok<EXIST>
end
if ~available
  return;
end
budget = qualitative_search_parts(4);
if bytes > budget
  error([caller, ':outOfMemory'], '%s: out of memory: %s needs %.0f MB, and %.0f MB can be obtained', caller, what, ...
        bytes / 1e6, budget / 1e6);
end
end
