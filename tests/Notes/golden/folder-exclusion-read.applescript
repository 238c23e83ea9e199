set excludedFolderName to "Corvanta \"Quick\" \\ Notes"
set preferredAccountName to "iCloud"
tell application "Notes"
	activate
	delay 0.2
	set targetAccount to missing value
	repeat with candidateAccount in accounts
		if (name of candidateAccount as text) contains preferredAccountName then
			set targetAccount to contents of candidateAccount
			exit repeat
		end if
	end repeat
	if targetAccount is missing value then set targetAccount to first account
	set results to {}
	repeat with accountNote in every note of targetAccount
		set includeNote to true
		if excludedFolderName is not "" then
			try
				if (name of container of accountNote as text) is excludedFolderName then set includeNote to false
			end try
		end if
		if includeNote then
			set end of results to {id of accountNote as text, body of accountNote as text, modification date of accountNote}
		end if
	end repeat
	return results
end tell
